#pragma once

// Small helpers for the table-file tests: raw files in a temporary folder and
// the file-size limit of tests/common that makes writes fail part way through.

#include "rawfile.h"

#include <QtTest>

#include "filesizelimit.h"

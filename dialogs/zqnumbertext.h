#pragma once

#include <QString>

// Numbers typed into the settings: a machine can use only a finite one.
namespace ZqNumberText {
// Why `text` is not a number a machine can use (not a number at all, or not
// finite: "inf", "nan"), for the operator; empty when it is one. A decimal
// comma counts as a point; blanks around it do not count.
QString problem(const QString &text);
}

#pragma once

#include <QByteArray>

class QIODevice;
class ZqGCode;
struct ZqFileProblem;

// The coordinate-system exchange file (*.scxml): XML in Windows-1251, a root
// "Veskar-SC" with one "SC" element per work system 0 to 6, each holding
// its offset and its two reference points as point texts ("X 1,Y 2,Z 3,A 0,
// B 0,C 0"), then an "author" element that reading passes over.
class ZqSCXmlFile
{
public:
    static constexpr int systemCount = 7;

    // Numbers are written in their shortest exact form, so a file read back
    // gives the very offsets that were saved.
    static QByteArray write(const ZqGCode &gcode);
    // Every root of the file is read; other elements are skipped. The
    // systems are set only once the whole file has read: a file cut short or
    // not well formed changes none, gives -1 and says where in `problem`.
    // The number of "SC" elements read.
    static int read(QIODevice *device, ZqGCode &gcode, ZqFileProblem *problem = nullptr);
};

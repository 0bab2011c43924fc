#pragma once

#include <QAtomicInt>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QVarLengthArray>
#include <QVector>
#include <atomic>
#include <functional>
#include <utility>
#include <memory>

#include "slinegprogram.h"
#include "zq3dpointf.h"
#include "zqelementtraj.h"
#include "zqgcodedata.h"
#include "zqgvalue.h"
#include "zqgmodel.h"
#include "zqlineindex.h"
#include "zqshowpointprogram2.h"

class QThread;
class ZqGCode;
class ZqLineReader;

// The loaded G-code program: a working copy of the file with every line
// ended by LF ("prog.bkp" next to the program), its index of line end offsets,
// the tool and coordinate-system scan, sub-program look-up and the run
// markers. The object lives in its own low-priority thread; its plain
// functions run in the caller's thread under its locks.
class ZqGProgram : public QObject
{
    Q_OBJECT

public:
    ZqGProgram();
    ~ZqGProgram() override;

    void setGCode(ZqGCode *code) { gcode = code; }
    ZqGCode *getGCode() const { return gcode; }

    // Loading and the line index. A line of "%" alone marks the start of a
    // program and a second one its end: the lines after the closing mark
    // are kept in the file and shown, but never read or run.
    bool loadFile(const QString &name, bool build = true);
    // The last load was refused or failed: nothing of that file is loaded.
    bool isLoadFailed() const { return loadFailed; }
    Q_INVOKABLE int getElementCount() const;
    // The lines that are read and run: every line, or those up to and with
    // the closing "%" mark.
    int getRunLineCount() const;
    QByteArray readElement(int i) const;
    // A reader of the loaded lines for whoever reads them in order (the
    // preview, the tools): it needs no lock a line. runLines, when given,
    // gets getRunLineCount() of the same program.
    std::unique_ptr<ZqLineReader> lineReader(int *runLines = nullptr) const;
    Q_INVOKABLE QString getElementStr(int i) const;
    Q_INVOKABLE QString getProgramStr() const;
    QString getFileName() const;
    bool isReadyIndexData() const { return readyIndexData; }
    static long getNKadr(const QString &line);
    Q_INVOKABLE bool isChecked() const { return scanComplete; }

    // A snapshot of the line index (shared, cheap to copy).
    ZqLineIndex getLineIndex() const;

    // Editing and saving; failures reach the operator through sendMessage.
    bool setTextProgram(const QString &text);
    bool saveFile(const QString &name);
    // The view of the program shows edits not accepted yet: what it shows is
    // not what would run.
    void setEditedInView(bool edited) { editedInView = edited; }
    bool isEditedInView() const { return editedInView; }

    // Scans and searches
    Q_INVOKABLE bool checkData();
    QList<int> getToolList() const;
    QList<int> getSCList() const;
    Q_INVOKABLE QString getToolListStr(const QString &split = QStringLiteral(",")) const;
    Q_INVOKABLE QString getSCListStr(const QString &split = QStringLiteral(",")) const;
    QList<int> findMLines(int M) const;
    Q_INVOKABLE QString findM(int M, const QString &split = QStringLiteral(",")) const;
    bool findSubGProgram(ZqElementSubGProgram &sub) const;
    // The line's M99 ends an O block: a program that runs through the block
    // goes on after it. Any other M99 stands in the main program.
    bool endsSubBlock(int line) const;
    QList<SLineGProgram> getSubGProgramStrList(ZqElementSubGProgram &sub, QString &error, int depth) const;

    // Run markers
    Q_INVOKABLE unsigned getActivElement() const { return activElement; }
    void setLastMovElement(const ZqElementTraj &element);
    Q_INVOKABLE unsigned getLastMovElement() const;
    // The interpreter state the last executed element was made with.
    ZqGCodeData getLastMovGCodeData() const;

    // Preview options; they take effect at the next build.
    void setGModelData(const ZqGModelData &data) { gModel.setData(data); }
    void setEnableGModel(bool enable) { enableGModel = enable; }
    bool isEnableGModel() const { return enableGModel; }
    void setEnableToolOffset(bool enable) { enableToolOffset = enable; }
    bool isEnableToolOffset() const { return enableToolOffset; }
    void setCentered(bool center) { centered = center; }
    bool isBuiltToEnd() const { return builtToEnd; }
    bool isRunBuild() const { return runBuild; }
    ZqGCodeData getLastGCodeData() const;

    // Bounds of the finite preview points, read without a lock.
    Zq3DPointf getMaxShowPoint() const { return maxShowPoint; }
    Zq3DPointf getMinShowPoint() const { return minShowPoint; }
    // A copy of the preview points (tests, tools); the 3D view reads
    // showPoints in place under mutexShowPoints.
    QVector<ZqShowPointProgram2> getShowPoints() const;
    // Preview points that exist once the line is drawn; 0 for a line that
    // made none.
    int getShowPointEnd(int line) const;
    // The last line the preview draws when the point limit cut it short;
    // -1 when it draws the whole program (or is not built yet).
    int getPreviewCutLine() const { return cutLine; }
    // What the lines up to and including `line` ask of the machine, as the
    // preview measured them: minutes of motion at their programmed feeds
    // (and dwells), and the length of their rapid moves. False unless the
    // last preview was built through the whole program.
    struct Work
    {
        double feedMinutes = 0;
        double rapidLength = 0;
    };
    bool getWorkThrough(int line, Work &work) const;

    // Line translation into trajectory elements. The elements keep the
    // line's text: a text handed over (moved) is kept without a copy.
    static QString translate(QString text, QVector<ZqElementTraj> &list, ZqGCode *code, int index,
                             bool noStateCopy);
    // The line's arc, whose start and end lie at these distances from its
    // centre in its plane, is no arc: the error that refuses it.
    static QString arcRadiiError(ZqGCode *code, double start, double end);
    // The line just translated holds M99. A sub-program's body stops before
    // its M99: read in the main program, one that ends no O block (see
    // endsSubBlock) ends the program.
    static bool lineEndsProgram(const ZqGCode *code);
    // The line's elements from `from` on end with the call of M2 or M30.
    static bool callsProgramEnd(const QVector<ZqElementTraj> &list, int from);
    // Line `line` of the main program, just translated, ends the program at
    // its M99: one that closes no sub-program's block.
    bool endsAtM99(const ZqGCode *code, int line) const;
    // A refused line's error when it is that of an offset the tables held
    // before the line, which no line wrote: told as the table's, without the
    // line. Empty for any other error.
    static QString tableOffsetError(ZqGCode *code, const QString &error);
    static QString convertLine(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static QString convertArc(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static QString verifyM6X(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static QString calcDrill(const ZqElementTraj &tmpl, const QString &text, QVector<ZqElementTraj> &list,
                             ZqGCode *code);
    // Cutter radius compensation (G41/G42): entry moves (1) and following moves (2).
    static QString convert_straight_comp1(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static QString convert_straight_comp2(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static QString convert_arc_comp1(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static QString convert_arc_comp2(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code);
    static void keepCorner(const QVector<ZqElementTraj> &list, int from, ZqGCode *code);
    // For a caller that holds back the elements from `from` on, as the next
    // line may still change them: where to hold from instead while the
    // compensated corner is open behind moves along the tool's axis, so that
    // the move in the plane before them is held too.
    static int heldFrom(const QVector<ZqElementTraj> &list, int from, ZqGCode *code);
    // The sub-program calls among the elements from `from` on, in their
    // order, taken out of the list (the open corner kept): wherever a call
    // stands on its line, its lines are read after the line.
    static QVector<ZqElementSubGProgram> takeCalls(QVector<ZqElementTraj> &list, int from, ZqGCode *code);
    // Removes the elements from `from` on that `drop` names: the open corner
    // is kept where it is.
    static void removeElements(QVector<ZqElementTraj> &list, int from,
                               const std::function<bool(const ZqElementTraj &)> &drop, ZqGCode *code);

    // A line of the working copy as the interpreter gets it: UTF-8, without
    // its line feed. interpreterLine(i) is interpreterText(readElement(i))
    // without the copy of the line's bytes.
    static QString interpreterText(const QByteArray &line);
    static QString interpreterText(const char *line, int size);
    QString interpreterLine(int i) const;
    // The line is known to be ASCII or not (the read cache and the line
    // reader know it of all their lines), so the text is decoded without a
    // look at its bytes.
    static QString interpreterText(const char *line, int size, bool ascii);
    static bool isAscii(const char *p, int size);

    // Longer than any G-code line needs, a line refuses its program at load.
    static constexpr int maxLineBytes = 65536;
    // Most lines one sub-program expansion may produce (repeats included).
    static constexpr int maxSubProgramLines = 1000000;
    // Most pecks one G83 hole may make.
    static constexpr int maxPecks = 10000;
    // Largest position, offset or feed a line may leave.
    static constexpr double maxValue = ZqGValue::maxValue;
    // Closing waits this long for a build to stop before it says so; it
    // waits on, since the build still uses the object, one bounded line at a time.
    static constexpr int closeWaitMs = 5000;

public slots:
    void setActivElement(unsigned i);
    void saveFile();
    void clear();
    void updateShowTraj();
    void stopBuildShow();

signals:
    void changedLoadFileLabel(const QString &text);
    void changedLoadFileProgress(int percent);
    void changedReadyIndexData(bool ready);
    void changedTrajSize(int lines);
    void changedProgram();
    void changedToolList(const QList<int> &tools);
    void changedSCList(const QList<int> &scs);
    void changedActivElement(int i);
    void changedLastMovElement();
    void changedTime(long time);
    void sendMessage(const QString &text, int code);
    void startedBuildShow();
    void changedShowProgress(int percent);
    void changedShowTraj();
    void centerViewOnLoading();
    void changedActiv(bool activ);
    void changedTotalKadr(long total);

private slots:
    void calcTime();
    void updateShowTraj_p();

private:
    // One line of a sub-program body; a call keeps its number and repeat
    // count, or the error that makes it invalid, and whether the line holds
    // more than the call.
    struct BodyLine
    {
        SLineGProgram line;
        bool call = false;
        bool more = false;
        ZqElementSubGProgram nested;
        QString error;
    };
    struct SubBlock
    {
        int iStart = -1;
        int iEnd = -1;
        // The P of the M99 that ends the block, a line to return to.
        QString returnLine;
        bool bodyRead = false;
        QVector<BodyLine> body;
    };
    struct Copy;

    void copyToWorkFile(const QString &name, Copy &copy);
    static qint64 restOfLine(QFile &source);
    static void refuseLongLine(const QString &name, Copy &copy, qint64 length);
    bool installCopy(const QString &name, const Copy &copy);
    void runLoad(const QString &name, bool *opened);
    void scanLines(const std::function<bool(int, const QByteArray &)> &visit, bool progress) const;
    void setScanResult(const QList<int> &tools, const QList<int> &scs);
    QByteArray readRange(int first, int last) const;
    const char *cachedRange(int first, int last, int *size) const;
    bool expandSub(ZqElementSubGProgram &sub, QString &error, int depth, int &budget,
                   QList<SLineGProgram> &out, QVarLengthArray<int, 16> &calling) const;
    QVector<BodyLine> subBody(const ZqElementSubGProgram &sub) const;
    // The P of the M99 that ends block O`number`; empty for none.
    QString blockReturnLine(int number) const;
    ZqGCode &subParser() const;
    QString baseName() const;
    static int lineLabel(const ZqGCode &code);
    QString twinLabelError(int number) const;
    void buildSubBlocks() const;
    static QString translateLine(QString text, QVector<ZqElementTraj> &list, ZqGCode *code, int index,
                                 bool noStateCopy);
    // The line calls a sub-program (M98 with P); subProgramCall reads the
    // call's number and repeat count, or gives the error that refuses it.
    static bool callsSubProgram(ZqGCode *code);
    // M99 with a P: a return to that line instead of after the call.
    static bool returnsToALine(const ZqGCode *code);
    static QString returnToALineError(const QString &m99);
    static QString toolOffsetsChangedError(const QString &move);
    static void startWhereTheToolIs(QVector<ZqElementTraj> &list, int from, const ZqGPoint &shift);
    // An offset in force that the tables hold beyond maxValue, named by its
    // table, system or tool and axis; empty when there is none.
    static QString offsetError(ZqGCode *code);
    // What the line left beyond maxValue or not a number, as the error's
    // text; empty when everything is within the bound.
    static QString rangeError(const QVector<ZqElementTraj> &list, int from, const ZqElementTraj &tmpl,
                              ZqGCode *code);
    static QString subProgramCall(ZqGCode *code, ZqElementSubGProgram &call);
    struct Build;
    void buildShowTraj(ZqGCodeData data);
    bool building() const { return runBuild && !closing; }
    void queueSubPrograms(Build &b, int from, bool expand);
    void handOver(Build &b, bool last);
    QString takeTurnTool(Build &b, int from, const QString &text, int index);
    unsigned previewSize(const Build &b) const;
    const ZqShowPointProgram2 *previewLast(const Build &b) const;
    void thinIfCrowded(Build &b);
    static void addWork(Build &b, const ZqElementTraj &element);
    void keepWork(Build &b);
    void appendPoints(Build &b, ZqElementTraj &element, bool firstOfTurn);
    void updateBounds(Build &b);
    void reservePoints(unsigned n, unsigned cap);
    void clearShowPoints(bool keepWork = false);
    void endBuild(const Build &b, qint64 elapsed);
    void queueBuild();
    static QString workFileName();

    std::atomic<bool> scanComplete{false};
    std::atomic<bool> editedInView{false};
    ZqGCode *gcode = nullptr;
    QString fileName;
    qint64 time = 0;
    QFile workFile;
    QThread *thread = nullptr;
    std::atomic<unsigned> activElement{0};
    ZqElementTraj lastMovElement;
    QList<int> toolList;
    QList<int> scList;
    std::atomic<bool> readyIndexData{false};
    std::atomic<bool> loadFailed{false};
    ZqLineIndex lineIndex;
    int runLines = 0; // up to and with the closing "%" mark, else every line
    mutable QByteArray readCache;
    mutable qint64 readCacheStart = 0;
    mutable bool readCacheAscii = true;
    QAtomicInt loading;

    std::atomic<bool> runBuild{false};
    std::atomic<bool> closing{false}; // no build starts or goes on once set
    std::atomic<bool> builtToEnd{false};
    std::atomic<bool> centered{false};
    std::atomic<bool> enableToolOffset{true};
    std::atomic<bool> enableGModel{false};
    ZqGModel gModel;
    ZqGCodeData lastGCodeData;
    Zq3DPointf maxShowPoint;
    Zq3DPointf minShowPoint;
    // First and last line handed over once the point limit was reached,
    // under mutexShowPoints.
    std::pair<int, int> cappedLines{-1, -1};
    std::atomic<int> cutLine{-1};
    // Per line, the work of the lines up to it (getWorkThrough), under
    // mutexShowPoints; empty unless the last build reached the end.
    QVector<float> workFeed;
    QVector<float> workRapid;

    // O number -> its block, built on the first look-up after a load.
    mutable QHash<int, SubBlock> subBlocks;
    // O number -> the first two lines that carry it, for numbers the load
    // found twice; under mutexSub.
    QHash<int, std::pair<int, int>> twinLabels;
    // Lines of an M99 that ends an O block, in order; built with subBlocks.
    mutable QVector<int> subBlockEnds;
    mutable bool subBlocksReady = false;
    mutable std::unique_ptr<ZqGCode> subCode; // under mutexSub
    mutable ZqGCodeData subCodeStart;

public:
    // Guards fileName, lineIndex, the tool and coordinate-system lists and
    // every read of workFile; never held across event processing.
    mutable QMutex mutexIndex;
    QMutex mutexBuild;
    mutable QMutex mutexData;
    mutable QMutex mutexSub;
    mutable QMutex mutexMarkers;

    // The preview; five floats a point, at most maxShowPoints of them.
    QVector<ZqShowPointProgram2> showPoints;
    unsigned maxShowPoints = 1000000;
    mutable QMutex mutexShowPoints;
};

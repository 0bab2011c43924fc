#pragma once

#include "zqgcodedata.h"
#include "zqgvalue.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

class QXmlStreamReader;
class QXmlStreamWriter;
struct ZqFileProblem;

namespace zqgcodevalues {
// Place in ZqGCodeState::values of each address letter, -1 for none: every
// word of every line looks its letter up here.
constexpr std::array<qint8, 128> valuePlaces()
{
    std::array<qint8, 128> t{};
    for (auto &place : t)
        place = -1;
    for (int i = 0; i < ZqGCodeState::valueCount; ++i)
        t[size_t(ZqGCodeState::valueLetters[i])] = qint8(i);
    return t;
}
inline constexpr std::array<qint8, 128> valuePlace = valuePlaces();
} // namespace zqgcodevalues

// The G-code interpreter: the modal state of one machine or one program run,
// its tool and coordinate-system tables, and the conversions a line needs.
//
// Locks, always taken in this order: mutexSC, mutexTools, mutexData,
// mutexPush. Modal flags, address values and points are not locked; they
// belong to the thread that reads lines. Other threads take a snapshot with
// getData(). No signal is emitted while a lock is held.
class ZqGCode : public QObject
{
    Q_OBJECT

public:
    explicit ZqGCode(QObject *parent = nullptr);
    explicit ZqGCode(const ZqGCodeData &data, QObject *parent = nullptr);
    ~ZqGCode() override;

    // While one lives, the tool and coordinate-system changes that the
    // calling thread makes to any interpreter are told (changedTool,
    // changedSC) only when the outermost ends: a caller that works an
    // interpreter under its own locks tells after releasing them. The
    // interpreters told outlive the hold.
    class HeldTells
    {
    public:
        HeldTells();
        ~HeldTells();
        HeldTells(const HeldTells &) = delete;
        HeldTells &operator=(const HeldTells &) = delete;
    };

    // G words of the current line ("G1", "G92.1", "G" for G0) and its M
    // numbers without the letter ("3", "" for M0).
    QStringList GList;
    QStringList MList;

    // ---- line parser
    // Reads one line into the state; empty on success, else the error text.
    // A line that cannot be read whole (a word without a readable number, an
    // unknown G code or word, a stray character, a NUL byte, an unclosed
    // bracket or comment, a dwell that does not fit) or whose words
    // contradict each other is refused before it changes anything but the
    // start point. A line of "%" alone is a program mark and holds no word.
    QString loadStr(const QString &line);
    // loadStr of the line's upper-case form (upperCode). Most lines are that
    // form already: upper gets it only when the line needed one.
    QString loadUpper(const QString &line, QString &upper);
    // The line just read wrote the letter's word. Unlike isValidValue, which
    // keeps D, H, L and V valid from earlier lines.
    bool lineHasWord(char letter) const
    {
        return letter >= 'A' && letter <= 'Z' && (lineWords.letters & letterBit(letter));
    }
    // The length and diameter offsets that the line just read selects (G43
    // or G44 with an H, G41 or G42 with a D, or a new H or D under them)
    // name a tool whose row holds that length or diameter: empty, or the
    // error naming the tool. H0 and D0 select no offset.
    QString checkToolOffsets() const;
    // The line just read writes G41 to G44, an H or a D: what checkToolOffsets looks at.
    bool lineSelectsToolOffsets() const
    {
        return (lineWords.letters & (letterBit('H') | letterBit('D'))) || (lineWords.g & toolOffsetCodes);
    }
    // The line is a program mark: "%" alone, comments aside.
    static bool isProgramMark(const QString &line);
    // The line as the translation reads it: upper case, except the bracketed
    // expressions, whose names keep their case ("X[Math.sqrt(2)]").
    static QString upperCode(const QString &line);
    // No lower-case letter and nothing beyond ASCII: upperCode() would
    // return the line as it is.
    static bool isUpperAscii(const QString &line);
    // The line without its comments holds an M word.
    static bool detectMCode(const QString &line);
    // Letter-and-number words of a text: "G1 X-2.5Y3" gives G1, X-2.5, Y3.
    static QStringList splitCommand(const QString &text);
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    void init();
    // Takes back all that the line just read changed, in loadStr and in its
    // translation after it: modal flags, address values, positions, offsets,
    // cycle values, tables, stored values. The state is again the one the
    // line started from and its start point the position; the line holds no
    // word. Nothing to do after a line refused before it changed anything.
    Q_DECL_COLD_FUNCTION void undoLine();
    // The line's start point, read in the system active before the line
    // (unless its G92 or G68 re-expressed it already), expressed in the
    // system the line selects. So is the compensated end: both stand for
    // where the tool is, and keep their machine place.
    void startInSelectedSC();

    // ---- texts
    QString getActivGCodeString() const;
    QStringList getContextGCodeList() const;
    QStringList getContextGValueList(const QString &filter) const;
    void setContextList(const QStringList &list);
    static QString getSupportGCode();
    static QString getSupportSCData();
    static QString getSupportToolData();

    // ---- settings: attributes of the element the caller has opened
    virtual void writeXMLData(QXmlStreamWriter &xml) const;
    // A value not of its kind or range stops the reader with its error, and
    // nothing of the element is taken.
    virtual void readXMLData(QXmlStreamReader &xml);
    static bool checkXMLData(QXmlStreamReader &xml);

    // ---- script interface (GCODE), in the order scripts list it
    Q_INVOKABLE void addValueCurTool(const QString &key, double add);
    Q_INVOKABLE void setCurTool(int index);
    Q_INVOKABLE int getCurTool() const;
    Q_INVOKABLE void setOffsetTool(int index = 0);
    Q_INVOKABLE int getOffsetTool() const { return m_state.offsetTool; }
    Q_INVOKABLE void setXDiam(bool en = true);
    Q_INVOKABLE bool isXDiam() const { return m_state.GCode[7]; }
    Q_INVOKABLE void removeTool(int ikey);
    Q_INVOKABLE bool setDataTool(int ikey, const QString &key, const QVariant &value);
    Q_INVOKABLE bool setDataCurTool(const QString &key, const QVariant &value);
    Q_INVOKABLE void removeSC(int ikey);
    Q_INVOKABLE bool setDataSC(int ikey, const QString &key, const QVariant &value);
    Q_INVOKABLE bool setDataCurSC(const QString &key, const QVariant &value);
    Q_INVOKABLE bool isContainsDataTool(int iTool, const QString &key) const;
    Q_INVOKABLE bool isContainsDataSC(int iSC, const QString &key) const;
    Q_INVOKABLE bool isContainsDataCurTool(const QString &key) const;
    Q_INVOKABLE bool isContainsDataCurSC(const QString &key) const;
    Q_INVOKABLE double getDataToolNum(int iTool, const QString &key, double defvalue) const;
    Q_INVOKABLE QString getDataToolStr(int iTool, const QString &key, const QString &defvalue) const;
    Q_INVOKABLE double getDataCurToolNum(const QString &key, double defvalue) const;
    Q_INVOKABLE QString getDataCurToolStr(const QString &key, const QString &defvalue) const;
    Q_INVOKABLE double getDataSCNum(int iSC, const QString &key, double defvalue) const;
    Q_INVOKABLE QString getDataSCStr(int iSC, const QString &key, const QString &defvalue) const;
    Q_INVOKABLE double getDataCurSCNum(const QString &key, double defvalue) const;
    Q_INVOKABLE QString getDataCurSCStr(const QString &key, const QString &defvalue) const;
    Q_INVOKABLE void setRotSC(int iSC, double rot);
    Q_INVOKABLE void setRotCurSC(double rot);
    Q_INVOKABLE double calcRotSC(int iSC, double x, double y) const;
    Q_INVOKABLE double calcRotCurSC(double x, double y) const;
    Q_INVOKABLE double getRotSC(int iSC) const;
    Q_INVOKABLE double getRotCurSC() const;
    Q_INVOKABLE void setHTool(int i, double h);
    Q_INVOKABLE void setDTool(int i, double d);
    Q_INVOKABLE int getT() const;
    Q_INVOKABLE void setT(double T);
    Q_INVOKABLE int getSC() const { return m_state.activSC; }
    Q_INVOKABLE void setSC(int isc);
    Q_INVOKABLE QString getSCGStr(int iSC = -1) const;
    Q_INVOKABLE QString getTGStr(int iTool = -1) const;
    Q_INVOKABLE double getValue(const QString &name) const;
    Q_INVOKABLE double getGSC() const { return m_state.activSC + 53; }
    Q_INVOKABLE double getHTool(int index) const;
    Q_INVOKABLE double getDTool(int index) const;
    Q_INVOKABLE bool isGCode(int i) const;
    Q_INVOKABLE void push();
    Q_INVOKABLE void pop(bool pop_curGPoint = false);
    Q_INVOKABLE void clearPush();
    // Table files: ";"-separated, Windows-1251. Reading returns false, table
    // unchanged, when the file cannot be opened; a file that does not read
    // whole leaves the table unchanged too. Writing returns false when the
    // new file could not be put in place (the old one is then intact).
    Q_INVOKABLE bool readToolFile(const QString &fileName);
    Q_INVOKABLE bool writeToolFile(const QString &fileName) const;
    Q_INVOKABLE bool readSCFile(const QString &fileName);
    Q_INVOKABLE bool writeSCFile(const QString &fileName) const;
    // The same for the machine's own files: where and why a table did not
    // read whole, and why a write failed.
    bool readToolFile(const QString &fileName, ZqFileProblem *problem) { return readTable(fileName, Table::Tools, problem); }
    bool writeToolFile(const QString &fileName, QString *error) const { return writeTable(fileName, Table::Tools, error); }
    bool readSCFile(const QString &fileName, ZqFileProblem *problem) { return readTable(fileName, Table::SC, problem); }
    bool writeSCFile(const QString &fileName, QString *error) const { return writeTable(fileName, Table::SC, error); }
    Q_INVOKABLE void clearG59Values();
    Q_INVOKABLE bool isValidG59Value(int index) const;
    Q_INVOKABLE double getG59Value(int index, double defValue) const;
    Q_INVOKABLE double getFeed() const;
    Q_INVOKABLE double getOverrideFeed() const { return m_state.overrideFeed; }
    Q_INVOKABLE void setOverrideFeed(double overrideFeed) { m_state.overrideFeed = overrideFeed; }
    Q_INVOKABLE bool isOverrideFeed() const { return m_state.overrideFeed >= 0; }
    Q_INVOKABLE void setPositionG28(const QString &nameCoord, double pos);
    Q_INVOKABLE double getPositionG28(const QString &nameCoord) const;
    Q_INVOKABLE void setOffsetBackLongDrill(double offset = 0);
    Q_INVOKABLE double getOffsetBackLongDrill() const { return m_state.ofstBackLongDrill; }

    // ---- whole state, snapshots and the push stack
    ZqGCodeData getData() const;
    // The state a program run (and its preview) starts from: `data` with
    // G40 and G80 in force and no compensated move, cycle or word of a line
    // pending; the T word names the tool in place. Everything else the
    // operator set stays.
    static ZqGCodeData runStart(const ZqGCodeData &data);
    // A program run begins: the state now is the operator's set-up, kept
    // until the run ends.
    void keepSetUp();
    // The run ended: its modes, words and offsets give way to the set-up it
    // started from, as the next run starts from it (runStart); the tables,
    // the tool in place and the stored values stay, and the current point is
    // where the machine stands. `exact`: nothing moved since the run began,
    // and the set-up comes back as it was. Nothing without a kept set-up.
    void returnToSetUp(bool exact);
    // The state the next run starts from: runStart of the kept set-up while
    // a run holds one, else of the state now.
    ZqGCodeData runStartData() const;
    // A run taken up at a later line: the modes, words, offsets, position
    // and open compensated corner `run` had there, with the tables, the tool
    // in place and the settings as now, the tool placed at its point.
    void enterRun(const ZqGCodeData &run);
    void setData(const ZqGCodeData &data, bool emitSignals);
    // The live record, unlocked: for the thread that reads lines.
    ZqGCodeState &state() { return m_state; }
    const ZqGCodeState &state() const { return m_state; }
    // The axes the machine has: points keep only those. Set outside the
    // thread that reads lines, under the lock a snapshot takes.
    void setMaskGPoint(const ZqGPoint &mask);
    bool getThcOnAtM3() const { return thcOnAtM3; }
    void setThcOnAtM3(bool on) { thcOnAtM3 = on; }

    // ---- modal codes
    int setGCode(const QString &code);
    int setGCode(int code);
    void resetGCode(int i);
    void resetNModalGCode();
    bool isValidGCode(const QString &word) const;
    // The line just read holds G4: a bit test, where isValidGCode searches
    // the word texts.
    bool lineHasG4() const;
    // The line just read names G81 or G83.
    bool lineNamesCycle() const;
    // The Z, R and Q of the line just read are the running cycle's: it names
    // the cycle, or is a later line of it that reads none of them for itself
    // (G52, G92, G51, G28, G53 and the like do).
    bool lineGivesCycleValues() const;
    // The line just read holds a word of a letter not in `letters`, or more
    // than one M word: more than a call (M98 P L) or a return (M99).
    bool lineHoldsMoreThan(const char *letters) const;
    int getPlane() const;
    bool isDrill() const { return m_state.GCode[81] || m_state.GCode[83]; }
    void resetGValid();
    void resetMValid();

    // ---- address values
    bool setValue(char letter, double v);
    double getValue(char letter) const
    {
        const int i = valueIndex(letter);
        return i < 0 ? 0 : m_state.values[i];
    }
    double takeValue(char letter);
    // The line's word as a whole number from min to max: false when the word
    // is missing, has a fraction or lies outside; nothing is truncated.
    bool wholeValue(char letter, int min, int max, int *out) const;
    // The word as a message names it: "P-1".
    QString wordOf(char letter) const;
    bool isValidValue(char letter) const
    {
        const int i = valueIndex(letter);
        return i >= 0 && (m_state.validValues & (quint32(1) << i));
    }
    void resetValValid();
    static ZqGPoint convertPlane(const ZqGPoint &p, int plane, bool forward);
    double calcG16Radius(const ZqGPoint &p) const;
    double calcG16Angle(const ZqGPoint &p) const;

    // ---- tool table and tool offsets
    QVariant getDataTool(int iTool, const QString &key, const QVariant &defValue) const;
    QVariantMap getTool(int iTool) const;
    ZqData getDataTools() const;
    void setDataTools(const ZqData &data);
    // The columns a table lists first (also in its file); no row changes, so
    // no change signal.
    void setShowHeadersTools(const QStringList &headers);
    bool setTool(int iTool, const QVariantMap &row);
    void addValueTool(int iTool, const QString &key, double add);
    double getHToolOfst() const;
    double getDToolOfst() const;
    int getCompSide() const;
    ZqGPoint getGToolOfst(int iTool) const;
    ZqGPoint movPointToActivToolOfst(int iTool, ZqGPoint &point) const;

    // ---- coordinate systems: 0 G53, 1..6 G54..G59, 7..105 G154 P1..P99
    QVariantMap getSC(int iSC) const;
    QVariant getDataSC(int iSC, const QString &key, const QVariant &defValue) const;
    ZqData getDataSC() const;
    void setDataSC(const ZqData &data);
    void setShowHeadersSC(const QStringList &headers);
    bool setSC(int iSC, const QVariantMap &row);
    ZqGPoint getOffsetSC(int iSC, bool *ok = nullptr) const;
    void setOffsetSC(int iSC, const ZqGPoint &offset);
    ZqGPoint getRotPointSC(int iSC, int n, bool *ok = nullptr) const;
    bool setRotPointSC(int iSC, int n, const ZqGPoint &point);
    // Reads the table from an older file once when it exists, writes it to
    // fileName and removes the older file only after that write succeeded;
    // otherwise reads fileName. True when a table was read.
    bool loadSCFile(const QString &fileName, const QString &oldFileName);
    int getActivSC(ZqGPoint *offset = nullptr) const;

    // ---- point transforms between program and machine coordinates
    // What a point of a system takes on its way to machine coordinates: the
    // system's offset and turn, the tool offset, the G52/G92 offset. The
    // points of one element read them once.
    struct SCNumbers
    {
        ZqGPoint offset;
        double rot = 0, xRot0 = 0, yRot0 = 0;
    };
    struct PointOffsets
    {
        SCNumbers system;
        ZqGPoint tool;
        ZqGPoint g52;
    };
    PointOffsets pointOffsets(int iSC) const;
    // pointOffsets() of the active system, for the thread that reads lines:
    // kept while no table is written and the system and the tool offset row
    // stay, so a line's points take no lock. Valid until the next call.
    const PointOffsets &activeOffsets();
    static ZqGPoint offsetPoint(const PointOffsets &offsets, const ZqGPoint &point, bool back);
    ZqGPoint getPointSC(int iSC, const ZqGPoint &point, bool back) const;
    ZqGPoint getPointActivSC(const ZqGPoint &point, bool back) const;
    ZqGPoint getPointGCode(const ZqGPoint &point, bool scale) const;
    ZqGPoint getCurPoint() const;
    ZqGPoint getPointG28(const ZqGPoint &point) const;
    // The target of a G53 line from its start point: its X is a machine
    // coordinate, never a diameter, and the axes it does not name stay where
    // the tool stands, `placed` away from where the present tool offsets put
    // the point (the offsets changed since the tool was placed there).
    ZqGPoint getPointG53(const ZqGPoint &point, const ZqGPoint &placed = ZqGPoint()) const;
    ZqGPoint movPointToActivSC(int iSC, ZqGPoint &point) const;
    // The tool stands at the current point, placed with the tool offsets in
    // force (the machine has just read its position).
    void placeToolAtCurPoint();
    // The elements the cutter compensation has looked at to find its open
    // corner, by the thread that reads lines: the corner is kept from line
    // to line, so a long run along the tool's axis costs no more per line.
    quint64 cornerLooks() const { return lookedAtCorner; }
    void countCornerLooks(int count) { lookedAtCorner += quint64(count); }

    // ---- arc centres
    ZqGPoint getPointIJK(const ZqGPoint &start) const;
    QString calcCenterPointR(const ZqGPoint &start, const ZqGPoint &end);
    QString fixedArcIJK(const ZqGPoint &start, const ZqGPoint &end);

signals:
    void changedF();
    void changedTool(int iTool);
    void changedSC(int iSC);
    // A write to a table refused, with the reason for the operator: the
    // column, the value and what of it the table's file cannot hold.
    void refusedEntry(const QString &why);

private:
    static ZqGCodeState withModes(const ZqGCodeState &was, const ZqGCodeState &modes);
    static ZqGCodeState withSetUp(const ZqGCodeState &now, const ZqGCodeState &setUp);
    struct XmlRows;
    void tellTool(int key);
    void tellSC(int key);

    mutable QMutex mutexTools;
    mutable QMutex mutexSC;
    mutable QMutex mutexData;
    mutable QMutex mutexPush;

    int applyGCode(int n, bool hasFraction, int fraction);
    static int valueIndex(char letter)
    {
        return uchar(letter) < zqgcodevalues::valuePlace.size() ? zqgcodevalues::valuePlace[uchar(letter)] : -1;
    }
    int curToolNumber() const;
    int wordTool(char letter) const;
    // The point with the line's axis words written over it; an X under G7
    // is a diameter when `diameter`.
    ZqGPoint wordsPoint(const ZqGPoint &point, bool scale, bool diameter) const;

    using Table = ZqGValue::Table;
    QMutex &tableMutex(Table t) const;
    ZqData &table(Table t);
    const ZqData &table(Table t) const;
    void emitChanged(Table t, int key);
    QVariantMap rowOf(Table t, int key, bool *exists = nullptr) const;
    QVariant valueOf(Table t, int key, const QString &column, const QVariant &defValue) const;
    bool hasColumn(Table t, int key, const QString &column) const;
    ZqData tableCopy(Table t) const;
    void replaceTable(Table t, const ZqData &data);
    void setShowHeaders(Table t, const QStringList &headers);
    QString rowTag(Table t, int key) const;
    // False, and nothing changed, when the row would take a NaN or an infinity.
    bool storeRow(Table t, int key, QVariantMap row);
    bool editRow(Table t, int key, const std::function<void(QVariantMap &)> &edit);
    bool refuse(Table t, int key, const QString &why);
    void removeRow(Table t, int key);
    bool readTable(const QString &fileName, Table t, ZqFileProblem *problem = nullptr);
    bool writeTable(const QString &fileName, Table t, QString *error = nullptr) const;

    // What the point transforms read from a table row, kept while the
    // table's stamp says its rows are unchanged.
    template <class T> struct RowCache
    {
        quint64 stamp = ~quint64(0);
        int key = 0;
        T value{};
    };
    SCNumbers scNumbers(int iSC) const;
    ZqGPoint toolOffsetOf(int iTool) const;
    // A tool's column and its wear column added: its length (H, Hw) or
    // diameter (D, Dw).
    double toolSum(RowCache<double> &cache, int iTool, const QString &column, const QString &wear) const;
    mutable RowCache<SCNumbers> scCache;      // under mutexSC
    mutable RowCache<ZqGPoint> toolCache;     // under mutexTools
    mutable RowCache<double> lengthCache;     // under mutexTools
    mutable RowCache<double> diameterCache;   // under mutexTools
    // Counts the writes to either table; activeOffsets() compares it with
    // the count its copy was read at.
    std::atomic<quint64> tableWrites{0};
    struct LineOffsets
    {
        quint64 writes = ~quint64(0);
        int iSC = 0;
        int offsetTool = 0;
        bool disableToolOffset = false;
        PointOffsets value;
    };
    LineOffsets lineOffsets;   // the thread that reads lines only

    // Line parser steps. A line is first cut into words and checked whole;
    // only a readable line is applied.
    struct Word
    {
        char letter = 0;
        bool point = false;  // P: written with a decimal point, so seconds
        int code = -1;       // G: its place in the dialect's table
        int turnOffset = -1; // T of the turning dialect: the offset row
        int length = 0;
        double value = 0;
        const QChar *number = nullptr; // as written, in the line being read
    };
    using Words = QVarLengthArray<Word, 16>;
    // What a line's words hold: its G codes as places in the dialect's
    // table, its letters as bits from A.
    struct LineWords
    {
        quint64 g = 0;
        quint32 letters = 0;
        // Words that checkLine must compare: G codes that may clash, M and
        // O words, a negative F or S.
        bool compare = false;
        // A number that the full conversion read: it may hold a lower-case e.
        bool fullNumber = false;
    };
    static const quint64 toolOffsetCodes; // G41 to G44 in LineWords::g
    static constexpr quint32 letterBit(char letter) { return quint32(1) << (letter - 'A'); }
    // A comment of the line that does not end, or a ) that ends none (after
    // a nested one: a comment ends at its first ).
    enum class CommentFault { None, Unclosed, Unopened };
    static QString codeOf(const QString &line, bool slashEndsLine, CommentFault *fault = nullptr);
    QString evaluateBrackets(QString &code);
    QString loadWords(const QString &line, QString *upper);
    QString readCode(const QString &line, QString &code, Words &words, LineWords &seen);
    bool readWords(const QChar *p, const QChar *end, Words &words, LineWords &seen, QString *error) const;
    const char *readWord(Word &w, bool read) const;
    static const Word *repeatedWord(const Words &words, const Word &w);
    static QString wordText(const Word &w);
    static QString conflict(const Word &a, const Word &b);
    QString checkLine(const Words &words, const LineWords &seen) const;
    static QString checkDwell(const Words &words);
    static QString checkDwellWords(const Words &words);
    QString checkCycleStart(const Words &words, const LineWords &seen) const;
    QString checkModes(const Words &words, const LineWords &seen) const;
    QString checkCycleHole(const Words &words, const LineWords &seen) const;
    QString checkCompensation(const Words &words, const LineWords &seen) const;
    int systemOf(const Word &g, const Words &words, const LineWords &seen) const;
    QString checkTurnAndScale(const Words &words, const LineWords &seen) const;
    void saveLineStart(const LineWords &seen);
    Q_DECL_COLD_FUNCTION void saveLineRest(const LineWords &seen);
    int applyWords(const Words &words);
    void setLineGWord(int i, const QString &text);
    bool storeG59OrFeed();
    void applyPolar();
    QString applyLineActions(int pms);
    bool applyG64();
    int extraSCIndex() const;
    // The line's start point and the compensated end both stand for where
    // the tool is: a change of frame moves them alike.
    template <class F> void moveToolPoints(F move)
    {
        move(m_state.lastGPoint);
        move(m_state.compGPoint);
    }
    // A turn of the active system, the tool's points kept at their machine place.
    template <class F> void turnKeepingToolPoints(F turn)
    {
        const ZqGPoint start = getPointActivSC(m_state.lastGPoint, false);
        const ZqGPoint comp = getPointActivSC(m_state.compGPoint, false);
        turn();
        m_state.lastGPoint = getPointActivSC(start, true);
        m_state.compGPoint = getPointActivSC(comp, true);
    }
    bool applyG68();
    bool applyG51();
    bool applyOffsets();
    bool applyG16();

    // The G words of the line being read, as GList holds them: a set of
    // places in the dialect's table, so the line's actions test bits.
    quint64 lineG = 0;
    LineWords lineWords; // of the line just read
    bool lineHas(quint64 bits) const { return lineG & bits; }
    void clearLineG()
    {
        GList.clear();
        lineG = 0;
    }

    // The state at the start of the line being read, kept once the line
    // passed its checks: its moving part whole; an address value as the
    // line first writes it; the tables and stored values only when its
    // words may write a row of them (a T its tool's, a system code or
    // G68/G69 the system's, G59 V its value).
    struct LineStart
    {
        ZqGCodeMoveState move;
        bool saved = false;
        bool setSaved = false;
        bool tools = false;
        bool sc = false;
        bool g59 = false;
        quint32 valuesKept = 0; // bit i: values[i] holds the line's start value
        double values[ZqGCodeState::valueCount];
        ZqGCodeSetState set;
        ZqData dataTools;
        ZqData dataSC;
        QMap<int, double> G59Values;
    };
    void keepValue(int i)
    {
        const quint32 bit = quint32(1) << i;
        if (lineStart.valuesKept & bit)
            return;
        lineStart.values[i] = m_state.values[i];
        lineStart.valuesKept |= bit;
    }
    // The value of the address letter at index i when the line started.
    double startValue(int i) const
    {
        return lineStart.valuesKept & (quint32(1) << i) ? lineStart.values[i] : m_state.values[i];
    }
    int startSC = 0;
    void undoRow(Table t, const ZqData &found, int key);
    // A shared copy of what the line may write, kept when needed; one no
    // longer needed is let go, so no later write to the live one copies it.
    template <class T> static void keepForUndo(QMutex &mutex, bool needed, bool &kept, T &copy, const T &live)
    {
        if (!needed && !kept)
            return;
        QMutexLocker lock(&mutex);
        copy = needed ? live : T();
        kept = needed;
    }

    ZqGCodeState m_state;
    QList<ZqGCodeData> pushList;
    // The operator's set-up while a program run holds the interpreter; under mutexPush.
    std::optional<ZqGCodeData> setUp;
    quint64 lookedAtCorner = 0;
    bool thcOnAtM3 = false;
    // Last: the copy is written once a line and read only to undo it, away
    // from the members every line reads.
    LineStart lineStart;
};

#pragma once

#include "zqdata.h"
#include "zqgpoint.h"

#include <QMap>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <type_traits>

// The modal flags by G number: 0 to 127, where every modal code lies, and
// the two fractional codes G90.1 and G61.1 at their own numbers. Small, so
// that a line's start is kept by one short copy; any other number reads as
// off.
class ZqGFlags
{
public:
    static constexpr int flagG90_1 = 1000;
    static constexpr int flagG61_1 = 1001;
    static constexpr int flagCount = 1002;
    static constexpr int plainCount = 128;

    bool operator[](size_t n) const { return test(n); }
    constexpr bool test(size_t n) const
    {
        if (n < plainCount)
            return (plain[n >> 6] >> (n & 63)) & 1;
        const int f = fractional(n);
        return f >= 0 && ((fraction >> f) & 1);
    }
    // Only a number the flags hold can be switched on.
    constexpr void set(size_t n, bool on)
    {
        quint64 *word = &fraction;
        int bit = fractional(n);
        if (n < plainCount) {
            word = &plain[n >> 6];
            bit = int(n & 63);
        } else if (bit < 0) {
            Q_ASSERT(!on);
            return;
        }
        const quint64 mask = quint64(1) << bit;
        *word = on ? *word | mask : *word & ~mask;
    }
    // The flags of `on` switched on, then those of `off` off.
    void change(const ZqGFlags &on, const ZqGFlags &off)
    {
        for (int i = 0; i < 2; ++i)
            plain[i] = (plain[i] | on.plain[i]) & ~off.plain[i];
        fraction = (fraction | on.fraction) & ~off.fraction;
    }

private:
    static constexpr int fractional(size_t n) { return n == flagG90_1 ? 0 : n == flagG61_1 ? 1 : -1; }
    quint64 plain[2] = {};
    quint64 fraction = 0;
};

// What every G-code line may change: the position it reaches, the
// compensated position, the feed, the modal flags and which address values
// it wrote. Plain and small, kept whole at the start of each line, so that
// a refused line is taken back by copying them back.
struct ZqGCodeMoveState
{
    // Modal flags: index = G number; 1000 is G90.1, 1001 is G61.1.
    static constexpr int flagG90_1 = ZqGFlags::flagG90_1;
    static constexpr int flagG61_1 = ZqGFlags::flagG61_1;
    static constexpr int flagCount = ZqGFlags::flagCount;

    ZqGPoint curGPoint;
    ZqGPoint compGPoint;
    double feed = 0;
    ZqGFlags GCode;
    // Bit i: values[i] was written in the line and not yet consumed.
    quint32 validValues = 0;
    bool compFinished = true;
    // The open compensated corner's move in the plane: how many elements of
    // the list come after it (-1: not known), and the line that made it.
    int compCornerBack = -1;
    quint32 compCornerLine = 0;
    bool firstDrill = false;
    // The feed was written under G93: the inverse of a move's time.
    bool inverseFeed = false;
};

// The address values. A line writes few of them, so the interpreter keeps
// each for the line at its first write (ZqGCode::setValue, their only
// writer in a line).
struct ZqGCodeValueState
{
    // Address letters in the order of `values`.
    static constexpr const char *valueLetters = "XYZIJKABCFRPQSTDLHOV";
    static constexpr int valueCount = 20;

    ZqGCodeValueState();

    double values[valueCount] = {};
};

// What only some words of a line change: the G52/G92 offsets (G52, G92),
// the scale (G50, G51), the polar values (G16 and the moves under it), the
// coordinate system (G54 to G59, G154), the tool offset row (T), the cycle
// values (G81, G83 and the holes of a cycle), the dwell (G4) and the path
// tolerance (G64). Kept for a line only when it holds such a word or mode.
struct ZqGCodeSetState
{
    ZqGPoint offsetG52;
    ZqGPoint savedOffsetG92;
    bool activOffsetG52 = false;
    ZqGPoint scaleG51 = ZqGPoint(1, 1, 1, 0, 0, 0, 0, 0, 0);
    ZqGPoint centerG16;
    double radiusG16 = 0;
    double angleG16 = 0;
    int offsetTurnTool = 0;
    int offsetTool = 0;
    int activSC = 0;
    // Where the cycle began, with the tool length then in force: a later
    // hole takes the same programmed level with the length in force there.
    double drillStartZ = 0;
    double drillStartH = 0;
    double drillZ = 0;
    double drillR = 0;
    double drillQ = 0;
    qint32 drillPms = 0;
    qint32 delayG4ms = 0;
    double smoothG64P = 0;
    double smoothG64Q = 0;
};

// The complete interpreter state as plain fields. ZqGCode works on one of
// these directly; copies travel as ZqGCodeData.
struct ZqGCodeState : ZqGCodeMoveState, ZqGCodeValueState, ZqGCodeSetState
{
    // The start point of the line being read: the position the line before
    // reached, moved by G52, G92 and G68 so that it keeps its machine place.
    ZqGPoint lastGPoint;
    // Where the tool stands as the line starts: at its start point, or where
    // the last compensated move left it until an uncompensated move follows.
    const ZqGPoint &toolStart() const { return compFinished ? lastGPoint : compGPoint; }
    // Under G41/G42 with a compensated move pending: its corner with the
    // next move in the plane is still open, and that move may change it.
    bool cornerOpen() const { return !compFinished && (GCode[41] || GCode[42]); }
    ZqData dataTools;
    ZqData dataSC;
    QMap<int, double> G59Values;
    ZqGPoint positionG28;
    ZqGPoint maskGPoint;
    double heightMapZ = 0;
    ZqGPoint unsetGPoint;
    ZqGPoint compLastGPoint;
    int curTool = 0;
    bool disableToolOffset = false;
    bool disableToolH = false;
    double maxErrorIJK = 0;
    double overrideFeed = -1;
    int typeCode = 0;
    QString strRunProgram;
    QString strInit = QStringLiteral("G64 P0.05 Q0.05");
    double ofstBackLongDrill = 1.0;
    // Where the tool stands: at toolAtPoint, the point the last line left,
    // placed with the tool offset vector toolAtOffset; unknown while
    // toolPlaced is false. A move after a change of tool offsets starts
    // there, not where the new offsets would put the point.
    ZqGPoint toolAtPoint;
    ZqGPoint toolAtOffset;
    bool toolPlaced = false;
};
static_assert(std::is_trivially_copyable<ZqGCodeMoveState>::value && std::is_trivially_copyable<ZqGCodeValueState>::value
                  && std::is_trivially_copyable<ZqGCodeSetState>::value,
              "a line's state is taken back by plain copies");

// Implicitly shared copy of the interpreter state. Every trajectory element
// and preview run carries one, so a copy costs a pointer and the state is
// duplicated only when a copy is written. A default record holds no state
// and reads as the default one, so making, copying and dropping it touches
// no shared counter. Fields are reached with ->.
class ZqGCodeData
{
public:
    ZqGCodeData() = default;
    explicit ZqGCodeData(const ZqGCodeState &state);

    const ZqGCodeState *operator->() const { return d ? d.constData() : &defaultState(); }
    ZqGCodeState *operator->() { return &writable(); }
    const ZqGCodeState &operator*() const { return *operator->(); }
    ZqGCodeState &operator*() { return writable(); }

    void setDisableToolOffset(bool disable) { writable().disableToolOffset = disable; }
    bool isDisableToolOffset() const { return operator->()->disableToolOffset; }
    void setDisableToolH(bool disable) { writable().disableToolH = disable; }
    bool isDisableToolH() const { return operator->()->disableToolH; }

    // True while both copies still share one state (tests, benchmarks).
    bool isSharedWith(const ZqGCodeData &other) const { return d == other.d; }

private:
    struct Shared : QSharedData, ZqGCodeState
    {
        Shared() = default;
        explicit Shared(const ZqGCodeState &state) : ZqGCodeState(state) {}
    };
    static const ZqGCodeState &defaultState();
    ZqGCodeState &writable();
    QSharedDataPointer<Shared> d;
};

/*
 * Turns G words into modal flags: a table gives each supported code the flags it sets and clears,
 * and an index by code finds its row at once. Both setGCode forms and the line reader end in
 * applyGCode, which looks up the row, deals with codes that leave the flags alone, changes the
 * flags and then does what the row's extra asks for, such as selecting a system. The other methods
 * clear or read the flags and lists that describe the current line.
 */
#include "zqgcode.h"

#include <array>
#include <initializer_list>

namespace {

enum class ModalExtra { None, Motion, Turning, SelectSC, ExactStop, Drill, Distance };

// The flags a code switches on and off, as sets: one step for a G word.
struct ModalRule
{
    // No number may stand in both lists: change() applies off last, so that flag would end up off.
    constexpr ModalRule(int code, std::initializer_list<int> set, std::initializer_list<int> clear, ModalExtra extra)
        : code(code), extra(extra)
    {
        for (int n : set)
            on.set(size_t(n), true);
        for (int n : clear)
            off.set(size_t(n), true);
    }
    int code;
    ModalExtra extra;
    ZqGFlags on;
    ZqGFlags off;
};

// Rows may stand in any order, but a code needs a single row: of two, the index would find the
// later. G20 sets flag 17 as well, so getPlane() answers 17 under it.
constexpr ModalRule rules[] = {
    {0, {0}, {1, 2, 3}, ModalExtra::Motion},
    {1, {1}, {0, 2, 3}, ModalExtra::Motion},
    {2, {2}, {0, 1, 3}, ModalExtra::Motion},
    {3, {3}, {0, 1, 2}, ModalExtra::Motion},
    {7, {7}, {8}, ModalExtra::Turning},
    {8, {8}, {7}, ModalExtra::Turning},
    {15, {}, {15, 16}, ModalExtra::None},
    {16, {16}, {15}, ModalExtra::None},
    {17, {17}, {18, 19, 20}, ModalExtra::None},
    {18, {18}, {17, 19, 20}, ModalExtra::None},
    {19, {19}, {17, 18, 20}, ModalExtra::None},
    {20, {17, 20}, {18, 19}, ModalExtra::None},
    {21, {21}, {22}, ModalExtra::None},
    {22, {22}, {21}, ModalExtra::None},
    {28, {28}, {}, ModalExtra::None},
    {40, {}, {41, 42}, ModalExtra::None},
    {41, {41}, {42}, ModalExtra::None},
    {42, {42}, {41}, ModalExtra::None},
    {43, {43}, {44}, ModalExtra::None},
    {44, {44}, {43}, ModalExtra::None},
    {49, {}, {43, 44}, ModalExtra::None},
    {51, {51}, {}, ModalExtra::None},
    {53, {53}, {}, ModalExtra::None},
    {54, {}, {28, 53, 54, 55, 56, 57, 58, 59}, ModalExtra::SelectSC},
    {55, {}, {28, 53, 54, 55, 56, 57, 58, 59}, ModalExtra::SelectSC},
    {56, {}, {28, 53, 54, 55, 56, 57, 58, 59}, ModalExtra::SelectSC},
    {57, {}, {28, 53, 54, 55, 56, 57, 58, 59}, ModalExtra::SelectSC},
    {58, {}, {28, 53, 54, 55, 56, 57, 58, 59}, ModalExtra::SelectSC},
    {59, {}, {28, 53, 54, 55, 56, 57, 58, 59}, ModalExtra::SelectSC},
    {61, {61}, {64}, ModalExtra::ExactStop},
    {64, {64}, {61, ZqGCodeState::flagG61_1}, ModalExtra::None},
    {68, {68}, {}, ModalExtra::None},
    {69, {}, {68}, ModalExtra::None},
    {80, {80}, {81, 83}, ModalExtra::None},
    {81, {81}, {80, 83}, ModalExtra::Drill},
    {83, {83}, {80, 81}, ModalExtra::Drill},
    {90, {90}, {91}, ModalExtra::Distance},
    {91, {91}, {90}, ModalExtra::Distance},
    {93, {93}, {94, 95}, ModalExtra::None},
    {94, {94}, {93, 95}, ModalExtra::None},
    {95, {95}, {93, 94}, ModalExtra::None},
    {98, {98}, {99}, ModalExtra::None},
    {99, {99}, {98}, ModalExtra::None},
    {102, {}, {2, 3}, ModalExtra::None},
    {103, {}, {2, 3}, ModalExtra::None},
    {110, {}, {110, 111}, ModalExtra::None},
    {111, {111}, {110}, ModalExtra::None},
};
// Sizes the index, so a row with a larger code needs this raised first.
constexpr int largestRuleCode = 111;
static_assert(largestRuleCode < ZqGFlags::plainCount, "every modal code has its flag");

// Every G word of every line comes through here, so it is a table look-up.
constexpr std::array<qint8, largestRuleCode + 1> ruleIndex()
{
    std::array<qint8, largestRuleCode + 1> t{};
    // 0 is a real row, that of G0, so -1 marks a code without a rule.
    for (auto &i : t)
        i = -1;
    for (size_t i = 0; i < sizeof rules / sizeof rules[0]; ++i)
        t[size_t(rules[i].code)] = qint8(i);
    return t;
}
constexpr std::array<qint8, largestRuleCode + 1> ruleOfCode = ruleIndex();

const ModalRule *findModalRule(int n)
{
    if (n < 0 || n > largestRuleCode || ruleOfCode[size_t(n)] < 0)
        return nullptr;
    return &rules[ruleOfCode[size_t(n)]];
}

void applyFlags(ZqGFlags &flags, const ModalRule &rule)
{
    flags.change(rule.on, rule.off);
}

// A motion code ends any drill cycle: G80, which has no action of its own.
constexpr const ModalRule &cancelDrill = rules[ruleOfCode[80]];
static_assert(cancelDrill.extra == ModalExtra::None, "G80 only sets flags");

} // namespace

// Takes the number without its letter: "90.1" becomes code 90 with fraction 1.
int ZqGCode::setGCode(const QString &code)
{
    const QStringList parts = code.split(QLatin1Char('.'));
    const bool hasFraction = parts.size() > 1;
    return applyGCode(parts.first().toInt(), hasFraction, hasFraction ? parts.at(1).toInt() : 0);
}

int ZqGCode::setGCode(int code)
{
    return applyGCode(code, false, 0);
}

// Returns -1 for a code without a rule, 80 for a motion code and otherwise n, even where the flags
// stay as they were.
int ZqGCode::applyGCode(int n, bool hasFraction, int fraction)
{
    const ModalRule *rule = findModalRule(n);
    if (!rule)
        return -1;
    auto &flags = m_state.GCode;

    switch (rule->extra) {
    case ModalExtra::Turning:
        if (m_state.typeCode != 1)
            return n;
        break;
    case ModalExtra::Distance:
        if (hasFraction) {
            // 90.1 and 91.1 switch absolute arc centres, not the distance mode.
            if (fraction == 1)
                flags.set(ZqGCodeState::flagG90_1, n == 90);
            return n;
        }
        break;
    case ModalExtra::Drill:
        // Tested before the flags change, since afterwards 81 or 83 is on in any case. A G83 while
        // G81 is on does not count as a first.
        if (!flags[81] && !flags[83])
            m_state.firstDrill = true;
        break;
    default:
        break;
    }

    applyFlags(flags, *rule);
    switch (rule->extra) {
    case ModalExtra::Motion:
        applyFlags(flags, cancelDrill);
        return 80;
    case ModalExtra::SelectSC:
        // G54 to G59 set no flag but become systems 1 to 6, so G55 selects 2. Their rows have just
        // ended G53 and G28.
        setSC(n - 53);
        break;
    case ModalExtra::ExactStop:
        // G61.1 has both flag 61 and its own on; a plain G61 turns the latter off again.
        flags.set(ZqGCodeState::flagG61_1, hasFraction && fraction == 1);
        break;
    default:
        break;
    }
    return n;
}

// A single flag is cleared without setting its counterpart: resetGCode(90) does not switch 91 on.
// Numbers outside the flags are ignored.
void ZqGCode::resetGCode(int i)
{
    if (i == -1) {
        // Every whole code; G90.1 and G61.1 stay.
        for (int n = 0; n < ZqGFlags::plainCount; ++n)
            m_state.GCode.set(size_t(n), false);
        setGCode(80);
    } else if (i >= 0 && i < ZqGCodeState::flagCount) {
        m_state.GCode.set(size_t(i), false);
    }
}

void ZqGCode::resetNModalGCode()
{
    for (int n : {4, 28, 53})
        m_state.GCode.set(size_t(n), false);
}

// GList holds G0 as "G", so "G0" is not found.
bool ZqGCode::isValidGCode(const QString &word) const
{
    return GList.contains(word);
}

// With no plane flag on, as after resetGCode(-1), the answer is 17.
int ZqGCode::getPlane() const
{
    if (m_state.GCode[19])
        return 19;
    if (m_state.GCode[18])
        return 18;
    return 17;
}

// erase() keeps the lists' storage for the next line; clear() would free it.
// Most lines have no M word and one G word at most: an empty list is left be.
void ZqGCode::resetGValid()
{
    if (!GList.isEmpty())
        GList.erase(GList.begin(), GList.end());
    // These bits stand for the same G words as GList, so both are emptied together.
    lineG = 0;
    m_state.firstDrill = false;
}

void ZqGCode::resetMValid()
{
    if (!MList.isEmpty())
        MList.erase(MList.begin(), MList.end());
}

#include "zqgcode.h"
#include "zqlogcore.h"

#include "zqgexpression.h"

#include <QFile>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

namespace {

const QString tableSeparator = QStringLiteral(";");
const QString offsetColumns[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                                 QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// Coordinates of a point by axis index 0..8 (X Y Z A B C U V W).
double ZqGPoint::*const axes[] = {&ZqGPoint::x, &ZqGPoint::y, &ZqGPoint::z,
                                  &ZqGPoint::a, &ZqGPoint::b, &ZqGPoint::c,
                                  &ZqGPoint::u, &ZqGPoint::v, &ZqGPoint::w};

// A word's number as an int; out of range and NaN give a defined result.
int truncInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(qBound(double(INT_MIN), v, double(INT_MAX)));
}

double num(const QVariantMap &row, const QString &column)
{
    return row.value(column).toDouble();
}

// Offset of a coordinate-system row: X..C from its columns, U, V, W zero.
ZqGPoint offsetOf(const QVariantMap &row)
{
    ZqGPoint ofs;
    for (int i = 0; i < 6; ++i)
        ofs.*axes[i] = num(row, offsetColumns[i]);
    return ofs;
}

// Turns (x, y) about (bx, by) by deg degrees, counter-clockwise seen from +Z.
void rotateXY(double &x, double &y, double bx, double by, double deg)
{
    const double r = deg * M_PI / 180.0;
    const double cs = std::cos(r);
    const double sn = std::sin(r);
    const double dx = x - bx;
    const double dy = y - by;
    x = bx + dx * cs - dy * sn;
    y = by + dx * sn + dy * cs;
}

enum class ModalExtra { None, Motion, Turning, SelectSC, ExactStop, Drill, Distance };

struct ModalRule
{
    int code;
    std::vector<int> sets;
    std::vector<int> clears;
    ModalExtra extra;
};

const ModalRule *findModalRule(int n)
{
    static const std::vector<ModalRule> rules = {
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
    for (const ModalRule &rule : rules) {
        if (rule.code == n)
            return &rule;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- state

ZqGCode::ZqGCode(QObject *parent)
    : QObject(parent)
{
    resetGCode(-1);
    for (int code : {94, 98, 90, 80, 17, 1, 61})
        setGCode(code);
    setValue('F', 200);
}

// The record replaces the whole start-up state, so it is taken as it is.
ZqGCode::ZqGCode(const ZqGCodeData &data, QObject *parent)
    : QObject(parent)
    , m_state(*data)
{
}

ZqGCode::~ZqGCode() = default;

ZqGCodeData ZqGCode::getData() const
{
    QMutexLocker sc(&mutexSC);
    QMutexLocker tools(&mutexTools);
    QMutexLocker data(&mutexData);
    return ZqGCodeData(m_state);
}

void ZqGCode::setData(const ZqGCodeData &data, bool emitSignals)
{
    {
        QMutexLocker sc(&mutexSC);
        QMutexLocker tools(&mutexTools);
        QMutexLocker lock(&mutexData);
        m_state = *data;
    }
    if (emitSignals) {
        emit changedTool(-1);
        emit changedSC(-1);
    }
}

void ZqGCode::push()
{
    QMutexLocker sc(&mutexSC);
    QMutexLocker tools(&mutexTools);
    QMutexLocker data(&mutexData);
    QMutexLocker stack(&mutexPush);
    pushList.append(ZqGCodeData(m_state));
}

void ZqGCode::pop(bool pop_curGPoint)
{
    QMutexLocker sc(&mutexSC);
    QMutexLocker tools(&mutexTools);
    QMutexLocker data(&mutexData);
    QMutexLocker stack(&mutexPush);
    if (pushList.isEmpty())
        return;
    ZqGCodeState restored = *qAsConst(pushList).last();
    pushList.removeLast();
    // Tables edited since the push survive; so does the position unless asked.
    restored.dataTools = m_state.dataTools;
    restored.dataSC = m_state.dataSC;
    if (!pop_curGPoint) {
        restored.curGPoint = m_state.curGPoint;
        restored.lastGPoint = m_state.lastGPoint;
    }
    m_state = std::move(restored);
}

void ZqGCode::clearPush()
{
    QMutexLocker stack(&mutexPush);
    pushList.clear();
}

// ---------------------------------------------------------------- modal codes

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
                flags[ZqGCodeState::flagG90_1] = (n == 90);
            return n;
        }
        break;
    case ModalExtra::Drill:
        if (!flags[81] && !flags[83])
            m_state.firstDrill = true;
        break;
    default:
        break;
    }

    for (int i : rule->sets)
        flags[i] = true;
    for (int i : rule->clears)
        flags[i] = false;

    switch (rule->extra) {
    case ModalExtra::Motion:
        setGCode(80);
        return 80;
    case ModalExtra::SelectSC:
        setSC(n - 53);
        break;
    case ModalExtra::ExactStop:
        flags[ZqGCodeState::flagG61_1] = hasFraction && fraction == 1;
        break;
    default:
        break;
    }
    return n;
}

void ZqGCode::resetGCode(int i)
{
    if (i == -1) {
        for (int n = 0; n < 1000; ++n)
            m_state.GCode[n] = false;
        setGCode(80);
    } else if (i >= 0 && i < ZqGCodeState::flagCount) {
        m_state.GCode[i] = false;
    }
}

void ZqGCode::resetNModalGCode()
{
    for (int n : {4, 28, 53})
        m_state.GCode[n] = false;
}

bool ZqGCode::isValidGCode(const QString &word) const
{
    return GList.contains(word);
}

int ZqGCode::getPlane() const
{
    if (m_state.GCode[19])
        return 19;
    if (m_state.GCode[18])
        return 18;
    return 17;
}

bool ZqGCode::isDrill() const
{
    return m_state.GCode[81] || m_state.GCode[83];
}

// erase() keeps the lists' storage for the next line; clear() would free it.
void ZqGCode::resetGValid()
{
    GList.erase(GList.begin(), GList.end());
    m_state.firstDrill = false;
}

void ZqGCode::resetMValid()
{
    MList.erase(MList.begin(), MList.end());
}

// ---------------------------------------------------------------- address values

// Every word of every line comes through here, so it is a table look-up.
int ZqGCode::valueIndex(char letter)
{
    static const std::array<qint8, 128> index = [] {
        std::array<qint8, 128> t;
        t.fill(-1);
        for (int i = 0; i < ZqGCodeState::valueCount; ++i)
            t[uchar(ZqGCodeState::valueLetters[i])] = qint8(i);
        return t;
    }();
    return uchar(letter) < index.size() ? index[uchar(letter)] : -1;
}

bool ZqGCode::setValue(char letter, double v)
{
    const int i = valueIndex(letter);
    if (i < 0)
        return false;
    GValue &g = m_state.values[i];
    switch (letter) {
    case 'D':
    case 'H':
    case 'T':
        emit changedTool(truncInt(g.value));
        g.value = std::ceil(std::fabs(v));
        g.valid = true;
        emit changedTool(truncInt(g.value));
        return true;
    case 'O':
        v = std::ceil(std::fabs(v));
        break;
    default:
        break;
    }
    g.value = v;
    g.valid = true;
    return true;
}

double ZqGCode::getValue(char letter) const
{
    const int i = valueIndex(letter);
    return i < 0 ? 0 : m_state.values[i].value;
}

double ZqGCode::getValue(const QString &name) const
{
    return name.isEmpty() ? 0 : getValue(name.toUtf8().at(0));
}

double ZqGCode::takeValue(char letter)
{
    const int i = valueIndex(letter);
    if (i < 0)
        return 0;
    m_state.values[i].valid = false;
    return m_state.values[i].value;
}

bool ZqGCode::isValidValue(char letter) const
{
    const int i = valueIndex(letter);
    return i >= 0 && m_state.values[i].valid;
}

void ZqGCode::resetValValid()
{
    // D, L, H and V stay valid until consumed.
    for (const char *p = "XYZIJKABCFRPQSTO"; *p; ++p)
        m_state.values[valueIndex(*p)].valid = false;
}

void ZqGCode::clearG59Values()
{
    QMutexLocker lock(&mutexData);
    m_state.G59Values.clear();
}

double ZqGCode::getG59Value(int index, double defValue) const
{
    QMutexLocker lock(&mutexData);
    return m_state.G59Values.value(index, defValue);
}

bool ZqGCode::isValidG59Value(int index) const
{
    QMutexLocker lock(&mutexData);
    return m_state.G59Values.contains(index);
}

void ZqGCode::setPositionG28(const QString &nameCoord, double pos)
{
    m_state.positionG28.set(nameCoord, pos);
}

double ZqGCode::getPositionG28(const QString &nameCoord) const
{
    return m_state.positionG28.get(nameCoord);
}

double ZqGCode::getFeed() const
{
    return m_state.overrideFeed >= 0 ? m_state.overrideFeed : m_state.feed;
}

ZqGPoint ZqGCode::convertPlane(const ZqGPoint &p, int plane, bool forward)
{
    ZqGPoint r = p;
    if ((plane == 18 && forward) || (plane == 19 && !forward)) {
        r.x = p.z;
        r.y = p.x;
        r.z = p.y;
    } else if (plane == 18 || plane == 19) {
        r.x = p.y;
        r.y = p.z;
        r.z = p.x;
    }
    return r;
}

double ZqGCode::calcG16Radius(const ZqGPoint &p) const
{
    return std::hypot(p.x - m_state.centerG16.x, p.y - m_state.centerG16.y);
}

double ZqGCode::calcG16Angle(const ZqGPoint &p) const
{
    return std::atan2(p.y - m_state.centerG16.y, p.x - m_state.centerG16.x);
}

// ---------------------------------------------------------------- tool table

// ---- the two keyed tables, each under its own lock; signals after unlocking

QMutex &ZqGCode::tableMutex(Table t) const
{
    return t == Table::Tools ? mutexTools : mutexSC;
}

ZqData &ZqGCode::table(Table t)
{
    return t == Table::Tools ? m_state.dataTools : m_state.dataSC;
}

const ZqData &ZqGCode::table(Table t) const
{
    return t == Table::Tools ? m_state.dataTools : m_state.dataSC;
}

void ZqGCode::emitChanged(Table t, int key)
{
    if (t == Table::Tools)
        emit changedTool(key);
    else
        emit changedSC(key);
}

QVariantMap ZqGCode::rowOf(Table t, int key, bool *exists) const
{
    QMutexLocker lock(&tableMutex(t));
    if (exists)
        *exists = table(t).contains(key);
    return table(t).getData(key);
}

QVariant ZqGCode::valueOf(Table t, int key, const QString &column, const QVariant &defValue) const
{
    QMutexLocker lock(&tableMutex(t));
    return table(t).getValue(key, column, defValue);
}

bool ZqGCode::hasColumn(Table t, int key, const QString &column) const
{
    QMutexLocker lock(&tableMutex(t));
    return table(t).contains(key) && table(t).getData(key).contains(column);
}

ZqData ZqGCode::tableCopy(Table t) const
{
    QMutexLocker lock(&tableMutex(t));
    return table(t);
}

void ZqGCode::replaceTable(Table t, const ZqData &data)
{
    {
        QMutexLocker lock(&tableMutex(t));
        table(t) = data;
    }
    emitChanged(t, -1);
}

void ZqGCode::storeRow(Table t, int key, QVariantMap row)
{
    row.insert(QStringLiteral("GCode"), t == Table::Tools ? getTGStr(key) : getSCGStr(key));
    {
        QMutexLocker lock(&tableMutex(t));
        table(t).setData(key, row);
    }
    emitChanged(t, key);
}

void ZqGCode::editRow(Table t, int key, const std::function<void(QVariantMap &)> &edit)
{
    bool existed;
    QVariantMap row = rowOf(t, key, &existed);
    edit(row);
    storeRow(t, key, row);
    if (!existed)
        emitChanged(t, -1);
}

void ZqGCode::removeRow(Table t, int key)
{
    {
        QMutexLocker lock(&tableMutex(t));
        table(t).takeData(key);
    }
    emitChanged(t, -1);
}

// ---- tools

QVariant ZqGCode::getDataTool(int iTool, const QString &key, const QVariant &defValue) const
{
    return valueOf(Table::Tools, iTool, key, defValue);
}

QVariantMap ZqGCode::getTool(int iTool) const
{
    return rowOf(Table::Tools, iTool);
}

ZqData ZqGCode::getDataTools() const
{
    return tableCopy(Table::Tools);
}

void ZqGCode::setDataTools(const ZqData &data)
{
    replaceTable(Table::Tools, data);
}

double ZqGCode::getDataToolNum(int iTool, const QString &key, double defvalue) const
{
    return getDataTool(iTool, key, defvalue).toDouble();
}

int ZqGCode::curToolNumber() const
{
    return m_state.curTool >= 0 ? m_state.curTool : getT();
}

double ZqGCode::getDataCurToolNum(const QString &key, double defvalue) const
{
    return getDataToolNum(curToolNumber(), key, defvalue);
}

double ZqGCode::getHTool(int index) const
{
    return m_state.disableToolH ? 0 : getDataToolNum(index, QStringLiteral("H"), 0);
}

double ZqGCode::getDTool(int index) const
{
    return getDataToolNum(index, QStringLiteral("D"), 0);
}

void ZqGCode::setTool(int iTool, const QVariantMap &row)
{
    if (iTool >= 0)
        storeRow(Table::Tools, iTool, row);
}

void ZqGCode::setDataTool(int ikey, const QString &key, const QVariant &value)
{
    if (ikey >= 0)
        editRow(Table::Tools, ikey, [&](QVariantMap &row) { row.insert(key, value); });
}

void ZqGCode::setHTool(int i, float h)
{
    qCDebug(lcCore) << "setHTool" << i << h;
    setDataTool(i, QStringLiteral("H"), h);
}

void ZqGCode::setDTool(int i, float d)
{
    qCDebug(lcCore) << "setDTool" << i << d;
    setDataTool(i, QStringLiteral("D"), d);
}

void ZqGCode::addValueCurTool(const QString &key, double add)
{
    const int tool = curToolNumber();
    const QVariant old = getDataTool(tool, key, QVariant());
    bool ok = true;
    const double value = old.isValid() ? old.toDouble(&ok) : 0.0;
    if (!ok || add == 0)
        return;
    setDataTool(tool, key, value + add);
}

void ZqGCode::removeTool(int ikey)
{
    removeRow(Table::Tools, ikey);
}

bool ZqGCode::isContainsDataTool(int iTool, const QString &key) const
{
    return hasColumn(Table::Tools, iTool, key);
}

QString ZqGCode::getTGStr(int iTool) const
{
    return QStringLiteral("T%1").arg(iTool == -1 ? m_state.curTool : iTool);
}

void ZqGCode::setOffsetTool(int index)
{
    if (index < 0)
        return;
    m_state.offsetTool = index;
    m_state.offsetTurnTool = index;
    emit changedTool(index);
}

int ZqGCode::wordTool(char letter) const
{
    return truncInt(getValue(letter)) % 65536;
}

double ZqGCode::getHToolOfst() const
{
    const bool plus = m_state.GCode[43];
    if (m_state.disableToolH || (!plus && !m_state.GCode[44]))
        return 0;
    const QVariantMap tool = getTool(wordTool('H'));
    const double length = num(tool, QStringLiteral("H")) + num(tool, QStringLiteral("Hw"));
    return plus ? length : -length;
}

double ZqGCode::getDToolOfst() const
{
    const QVariantMap tool = getTool(wordTool('D'));
    return num(tool, QStringLiteral("D")) + num(tool, QStringLiteral("Dw"));
}

int ZqGCode::getCompSide() const
{
    const int side = m_state.GCode[41] ? 1 : (m_state.GCode[42] ? -1 : 0);
    if (side == 0)
        return 0;
    return getDToolOfst() < 0 ? -side : side;
}

ZqGPoint ZqGCode::getGToolOfst(int iTool) const
{
    if (iTool == -1)
        iTool = m_state.offsetTool;
    if (m_state.offsetTool < 0 || m_state.disableToolOffset)
        return ZqGPoint();
    return toolOffsetOf(iTool);
}

ZqGPoint ZqGCode::toolOffsetOf(int iTool) const
{
    QMutexLocker lock(&mutexTools);
    const ZqData &tools = table(Table::Tools);
    if (toolCache.stamp != tools.stamp() || toolCache.key != iTool) {
        const QVariantMap tool = tools.getData(iTool);
        ZqGPoint ofs;
        ofs.x = num(tool, QStringLiteral("Xo")) + num(tool, QStringLiteral("Xw"));
        ofs.y = num(tool, QStringLiteral("Yo")) + num(tool, QStringLiteral("Yw"));
        ofs.z = num(tool, QStringLiteral("Zo")) + num(tool, QStringLiteral("Zw"));
        toolCache = {tools.stamp(), iTool, ofs};
    }
    return toolCache.value;
}

ZqGCode::SCNumbers ZqGCode::scNumbers(int iSC) const
{
    QMutexLocker lock(&mutexSC);
    const ZqData &systems = table(Table::SC);
    if (scCache.stamp != systems.stamp() || scCache.key != iSC) {
        const QVariantMap row = systems.getData(iSC);
        scCache = {systems.stamp(), iSC,
                   {offsetOf(row), num(row, QStringLiteral("Rot")), num(row, QStringLiteral("Xrot0")),
                    num(row, QStringLiteral("Yrot0"))}};
    }
    return scCache.value;
}

ZqGPoint ZqGCode::movPointToActivToolOfst(int iTool, ZqGPoint &point) const
{
    if (iTool != m_state.offsetTool)
        point = point + getGToolOfst(iTool) - getGToolOfst(-1);
    return point;
}

bool ZqGCode::readTable(const QString &fileName, Table t)
{
    ZqData read;
    if (!read.readFromFile(fileName, tableSeparator))
        return false;
    {
        const QSignalBlocker blocker(this);
        {
            QMutexLocker lock(&tableMutex(t));
            table(t).clear();
        }
        for (int pos = 0; pos < read.count(); ++pos) {
            const QVariantMap row = read.getDataAt(pos);
            // A blank or malformed line has no index; it must not become row 0.
            if (!row.contains(QStringLiteral("index")))
                continue;
            const int key = row.value(QStringLiteral("index")).toInt();
            if (t == Table::Tools)
                setTool(key, row);
            else
                setSC(key, row);
        }
    }
    emitChanged(t, -1);
    return true;
}

bool ZqGCode::readToolFile(const QString &fileName)
{
    return readTable(fileName, Table::Tools);
}

bool ZqGCode::writeToolFile(const QString &fileName) const
{
    return getDataTools().writeToFile(fileName, tableSeparator);
}

// ---------------------------------------------------------------- coordinate systems

QVariantMap ZqGCode::getSC(int iSC) const
{
    return rowOf(Table::SC, iSC);
}

QVariant ZqGCode::getDataSC(int iSC, const QString &key, const QVariant &defValue) const
{
    return valueOf(Table::SC, iSC, key, defValue);
}

ZqData ZqGCode::getDataSC() const
{
    return tableCopy(Table::SC);
}

void ZqGCode::setDataSC(const ZqData &data)
{
    replaceTable(Table::SC, data);
}

void ZqGCode::setSC(int iSC, const QVariantMap &row)
{
    if (iSC > 0)
        storeRow(Table::SC, iSC, row);
}

void ZqGCode::setDataSC(int ikey, const QString &key, const QVariant &value)
{
    if (ikey > 0)
        editRow(Table::SC, ikey, [&](QVariantMap &row) { row.insert(key, value); });
}

void ZqGCode::removeSC(int ikey)
{
    removeRow(Table::SC, ikey);
}

bool ZqGCode::isContainsDataSC(int iSC, const QString &key) const
{
    return hasColumn(Table::SC, iSC, key);
}

ZqGPoint ZqGCode::getOffsetSC(int iSC, bool *ok) const
{
    if (ok)
        *ok = iSC >= 0;
    return iSC < 0 ? ZqGPoint() : scNumbers(iSC).offset;
}

void ZqGCode::setOffsetSC(int iSC, const ZqGPoint &offset)
{
    if (iSC <= 0)
        return;
    editRow(Table::SC, iSC, [&](QVariantMap &row) {
        for (int i = 0; i < 6; ++i)
            row.insert(offsetColumns[i], offset.*axes[i]);
    });
}

ZqGPoint ZqGCode::getRotPointSC(int iSC, int n, bool *ok) const
{
    if (ok)
        *ok = iSC >= 0;
    ZqGPoint p;
    if (iSC < 0)
        return p;
    const QVariantMap row = getSC(iSC);
    p.x = num(row, QStringLiteral("Xrot%1").arg(n));
    p.y = num(row, QStringLiteral("Yrot%1").arg(n));
    return p;
}

bool ZqGCode::setRotPointSC(int iSC, int n, const ZqGPoint &point)
{
    if (iSC < 1)
        return false;
    QVariantMap row = getSC(iSC);
    row.insert(QStringLiteral("Xrot%1").arg(n), point.x);
    row.insert(QStringLiteral("Yrot%1").arg(n), point.y);
    setSC(iSC, row);
    return true;
}

double ZqGCode::getRotSC(int iSC) const
{
    return getDataSC(iSC, QStringLiteral("Rot"), 0.0).toDouble();
}

void ZqGCode::setRotSC(int iSC, double rot)
{
    setDataSC(iSC, QStringLiteral("Rot"), rot);
}

double ZqGCode::calcRotSC(int iSC, double x, double y) const
{
    const ZqGPoint p0 = getRotPointSC(iSC, 0);
    const ZqGPoint p1 = getRotPointSC(iSC, 1);
    return (std::atan2(y - p0.y, x - p0.x) - std::atan2(p1.y - p0.y, p1.x - p0.x)) * 180.0 / M_PI;
}

bool ZqGCode::readSCFile(const QString &fileName)
{
    return readTable(fileName, Table::SC);
}

bool ZqGCode::writeSCFile(const QString &fileName) const
{
    return getDataSC().writeToFile(fileName, tableSeparator);
}

bool ZqGCode::loadSCFile(const QString &fileName, const QString &oldFileName)
{
    if (QFile::exists(oldFileName) && readSCFile(oldFileName)) {
        // The older file goes only once its table is safely in the new one.
        if (writeSCFile(fileName))
            QFile::remove(oldFileName);
        return true;
    }
    return readSCFile(fileName);
}

void ZqGCode::setSC(int isc)
{
    if (isc == m_state.activSC || isc < 1 || isc > 105)
        return;
    bool exists;
    rowOf(Table::SC, isc, &exists);
    if (!exists)
        setDataSC(isc, QStringLiteral("index"), isc);
    m_state.activSC = isc;
    emit changedSC(isc);
}

int ZqGCode::getActivSC(ZqGPoint *offset) const
{
    const int isc = m_state.GCode[53] ? 0 : m_state.activSC;
    if (offset)
        *offset = m_state.GCode[53] ? ZqGPoint() : getOffsetSC(isc);
    return isc;
}

QString ZqGCode::getSCGStr(int iSC) const
{
    if (iSC == -1)
        iSC = m_state.activSC;
    if (iSC >= 7)
        return QStringLiteral("G154 P%1").arg(iSC - 6);
    return QStringLiteral("G%1").arg(iSC + 53);
}

// ---------------------------------------------------------------- point transforms

ZqGPoint ZqGCode::getPointSC(int iSC, const ZqGPoint &point, bool back) const
{
    const SCNumbers sc = scNumbers(iSC);
    const ZqGPoint &ofs = sc.offset;
    const double rot = sc.rot;
    const ZqGPoint tool = getGToolOfst(-1);
    ZqGPoint g = m_state.offsetG52;
    g.u = g.v = g.w = 0;

    if (rot == 0 || !point.isValid())
        return back ? point - ofs - tool - g : point + ofs + tool + g;

    // The G52/G92 offset turns with the program point; the system's offset
    // and the tool vector do not.
    const double bx = sc.xRot0;
    const double by = sc.yRot0;
    if (!back) {
        ZqGPoint m = point + ofs;
        double x = point.x + g.x;
        double y = point.y + g.y;
        rotateXY(x, y, bx, by, rot);
        m.x = x + ofs.x + tool.x;
        m.y = y + ofs.y + tool.y;
        m.z = point.z + g.z + ofs.z + tool.z;
        return m;
    }
    ZqGPoint p = point - ofs - tool;
    double x = p.x;
    double y = p.y;
    rotateXY(x, y, bx, by, -rot);
    p.x = x - g.x;
    p.y = y - g.y;
    p.z -= g.z;
    return p;
}

ZqGPoint ZqGCode::getPointActivSC(const ZqGPoint &point, bool back) const
{
    return getPointSC(getActivSC(), point, back);
}

ZqGPoint ZqGCode::getPointGCode(const ZqGPoint &point, bool scale) const
{
    ZqGPoint r = point;
    const bool incremental = m_state.GCode[91];
    for (int i = 0; i < 6; ++i) {
        const GValue &word = m_state.values[valueIndex("XYZABC"[i])];
        if (!word.valid)
            continue;
        double v = word.value;
        if (i < 3 && scale)
            v *= m_state.scaleG51.*axes[i];
        if (i == 0 && m_state.GCode[7])
            v /= 2;
        r.*axes[i] = incremental ? r.*axes[i] + v : v;
    }
    if (!incremental && isValidValue('Z'))
        r.z += getHToolOfst();
    return r.setMask(m_state.maskGPoint);
}

ZqGPoint ZqGCode::getCurPoint() const
{
    ZqGPoint c = m_state.curGPoint;
    if ((m_state.GCode[41] || m_state.GCode[42]) && !m_state.compFinished) {
        c.x = m_state.compGPoint.x;
        c.y = m_state.compGPoint.y;
    }
    return getPointActivSC(c, false);
}

ZqGPoint ZqGCode::getPointG28(const ZqGPoint &point) const
{
    ZqGPoint q = getPointActivSC(point, false);
    // U, V and W have no address values, so only X..C can name an axis.
    for (int i = 0; i < 6; ++i) {
        if (isValidValue("XYZABC"[i]))
            q.*axes[i] = m_state.positionG28.*axes[i];
    }
    return getPointActivSC(q, true);
}

ZqGPoint ZqGCode::getPointG53(const ZqGPoint &point) const
{
    const ZqGPoint q = getPointActivSC(point, false);
    ZqGPoint r = getPointGCode(q, false);
    // Machine coordinates carry no tool length offset.
    if (m_state.GCode[90] && isValidValue('Z') && !isValidGCode(QStringLiteral("G43"))
        && !isValidGCode(QStringLiteral("G44")))
        r.z -= getHToolOfst();
    return getPointActivSC(r, true);
}

ZqGPoint ZqGCode::movPointToActivSC(int iSC, ZqGPoint &point) const
{
    if (iSC == m_state.activSC)
        return point;
    point = getPointActivSC(getPointSC(iSC, point, false), true);
    if (m_state.GCode[7])
        point.x /= 2;
    return point;
}

// ---------------------------------------------------------------- arc centres

ZqGPoint ZqGCode::getPointIJK(const ZqGPoint &start) const
{
    ZqGPoint c = start;
    const bool absolute = m_state.GCode[ZqGCodeState::flagG90_1];
    for (int i = 0; i < 3; ++i) {
        const GValue &word = m_state.values[valueIndex("IJK"[i])];
        if (!word.valid)
            continue;
        const double v = word.value * m_state.scaleG51.*axes[i];
        c.*axes[i] = absolute ? v : start.*axes[i] + v;
    }
    return c;
}

QString ZqGCode::calcCenterPointR(const ZqGPoint &start, const ZqGPoint &end)
{
    const int plane = getPlane();
    const ZqGPoint s = convertPlane(start, plane, true);
    const ZqGPoint e = convertPlane(end, plane, true);
    if (s.x == e.x && s.y == e.y)
        return QStringLiteral("start point = end pont");
    if (!isValidValue('R'))
        return QStringLiteral("no valid R");
    const double r = takeValue('R');
    if (r == 0)
        return QStringLiteral("R=0");

    const double n = ((r < 0 && m_state.GCode[3]) || (r > 0 && m_state.GCode[2])) ? 1 : -1;
    const double mx = (s.x + e.x) / 2;
    const double my = (s.y + e.y) / 2;
    const double dx = e.x - mx;
    const double dy = e.y - my;
    const double q = std::sqrt(dx * dx + dy * dy);
    double h = 0;
    // A radius up to 1 % short of half the chord puts the centre on the
    // chord, whichever way the arc goes (sign of R).
    const double ra = std::fabs(r);
    if (!(ra < q && q < 1.01 * ra)) {
        if (r * r - q * q < 0)
            return QStringLiteral("Rnq<0");
        h = std::sqrt(r * r - q * q);
    }
    ZqGPoint o;
    o.x = mx + h * n * dy / q - s.x;
    o.y = my - h * n * dx / q - s.y;
    o.z = (s.z + e.z) / 2 - s.z;
    o = convertPlane(o, plane, false);
    if (m_state.GCode[ZqGCodeState::flagG90_1])
        o = o + start;
    setValue('I', o.x);
    setValue('J', o.y);
    setValue('K', o.z);
    return QString();
}

QString ZqGCode::fixedArcIJK(const ZqGPoint &start, const ZqGPoint &end)
{
    const double maxError = m_state.maxErrorIJK;
    if (maxError == 0)
        return QString();
    const int plane = getPlane();
    const ZqGPoint s = convertPlane(start, plane, true);
    const ZqGPoint e = convertPlane(end, plane, true);
    const ZqGPoint c = convertPlane(getPointIJK(m_state.lastGPoint), plane, true);
    const double r1 = std::hypot(s.x - c.x, s.y - c.y);
    const double r2 = std::hypot(e.x - c.x, e.y - c.y);
    const double err = std::fabs(r1 - r2);
    if (err > maxError)
        return QStringLiteral("error start/end radius error=%1  (max %2)")
            .arg(err, 0, 'g', 6)
            .arg(maxError, 0, 'g', 6);

    const double a1 = std::atan2(s.y - c.y, s.x - c.x);
    double a2 = std::atan2(e.y - c.y, e.x - c.x);
    if (m_state.GCode[3]) {
        if (a1 >= a2)
            a2 += 2 * M_PI;
    } else if (a2 >= a1) {
        a2 -= 2 * M_PI;
    }
    double r = (r1 + r2) / 2;
    if (std::fabs(a2 - a1) > M_PI)
        r = -r;
    setValue('R', r);
    calcCenterPointR(start, end);
    return QString();
}

// ---------------------------------------------------------------- line parser

namespace {

bool isSpaceChar(ushort c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigitChar(ushort c)
{
    return c >= '0' && c <= '9';
}

bool isUpperChar(ushort c)
{
    return c >= 'A' && c <= 'Z';
}

const QChar *skipSpaces(const QChar *p, const QChar *end)
{
    while (p < end && isSpaceChar(p->unicode()))
        ++p;
    return p;
}

const QChar *skipDigits(const QChar *p, const QChar *end)
{
    while (p < end && isDigitChar(p->unicode()))
        ++p;
    return p;
}

// Length of the number of a word at p: an optional minus, digits with an
// optional point, an optional exponent of "E", a sign ("+", "," or "-") and
// digits; 0 when no number starts there.
int numberLength(const QChar *p, const QChar *end)
{
    const QChar *q = p;
    if (q < end && q->unicode() == '-')
        ++q;
    const QChar *digits = q;
    q = skipDigits(q, end);
    bool any = q > digits;
    if (q < end && q->unicode() == '.') {
        const QChar *fraction = ++q;
        q = skipDigits(q, end);
        any = any || q > fraction;
    }
    if (!any)
        return 0;
    if (q < end && q->unicode() == 'E') {
        const QChar *e = q + 1;
        if (e < end && (e->unicode() == '+' || e->unicode() == ',' || e->unicode() == '-'))
            ++e;
        const QChar *exponent = skipDigits(e, end);
        if (exponent > e)
            q = exponent;
    }
    return int(q - p);
}

// A number of a word read in the C locale; malformed or out of range reads as 0.
template<typename T>
T wordNumber(const QChar *p, int length)
{
    QVarLengthArray<char, 64> text(length);
    for (int i = 0; i < length; ++i)
        text[i] = char(p[i].unicode());
    T v = 0;
    const auto r = std::from_chars(text.data(), text.data() + length, v);
    return r.ec == std::errc() && r.ptr == text.data() + length ? v : 0;
}

int digitsValue(const QChar *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i].unicode() - '0');
    return v;
}

// The G and M words of the usual numbers, made once, so a line does not
// allocate its word texts.
constexpr int cachedWords = 200;
struct WordTexts
{
    std::array<QString, cachedWords> g; // "G", "G1" ... as GList holds them
    std::array<QString, cachedWords> m; // "", "1" ... as MList holds them
};

const WordTexts &wordTexts()
{
    static const WordTexts texts = [] {
        WordTexts t;
        for (int n = 0; n < cachedWords; ++n) {
            t.m[n] = n ? QString::number(n) : QString();
            t.g[n] = QLatin1Char('G') + t.m[n];
        }
        return t;
    }();
    return texts;
}

// The number of a G or M word as written, without its leading zeros.
QString wordText(const QChar *p, int length, bool gWord)
{
    int zeros = 0;
    while (zeros < length && p[zeros].unicode() == '0')
        ++zeros;
    const QChar *rest = p + zeros;
    const int count = length - zeros;
    if (count <= 3 && skipDigits(rest, rest + count) == rest + count) {
        const int n = digitsValue(rest, count);
        if (n < cachedWords)
            return gWord ? wordTexts().g[n] : wordTexts().m[n];
    }
    const QString text(rest, count);
    return gWord ? QLatin1Char('G') + text : text;
}

bool hasPoint(const QChar *p, int length)
{
    return std::find(p, p + length, QLatin1Char('.')) != p + length;
}

// The last character before any blanks of the text followed by the run
// [from, to) is an address letter.
bool endsWithLetter(const QString &text, const QChar *from, const QChar *to)
{
    while (to > from && isSpaceChar(to[-1].unicode()))
        --to;
    if (to > from)
        return isUpperChar(to[-1].unicode());
    int i = text.size() - 1;
    while (i >= 0 && isSpaceChar(text.at(i).unicode()))
        --i;
    return i >= 0 && isUpperChar(text.at(i).unicode());
}

QString g6(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

// The code of a line, shared by the parser and detectMCode: trimmed, every
// "(...)" comment taken out wherever it stands (an unclosed one runs to the
// end of the line), the rest cut at ";" and at "//", or at any "/" when
// slashEndsLine. The bracketed expression of a word is code, not comment:
// "X[Math.sqrt(2)]" keeps its parentheses.
QString ZqGCode::codeOf(const QString &line, bool slashEndsLine)
{
    const QChar *p = line.constData();
    const int n = line.size();
    int i = 0;
    while (i < n && p[i].unicode() != '(' && p[i].unicode() != ';' && p[i].unicode() != '/')
        ++i;
    if (i == n)
        return line.trimmed();

    // Code is copied in runs; a comment ends a run and leaves a blank.
    QString code;
    code.reserve(n);
    int run = 0;
    for (i = 0; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c == '[' && endsWithLetter(code, p + run, p + i)) {
            const int close = line.indexOf(QLatin1Char(']'), i);
            if (close > 0) {
                i = close;
                continue;
            }
        }
        if (c == '(') {
            code.append(p + run, i - run).append(QLatin1Char(' '));
            const int close = line.indexOf(QLatin1Char(')'), i);
            run = close < 0 ? n : close + 1;
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (c == ';' || (c == '/' && (slashEndsLine || (i + 1 < n && p[i + 1].unicode() == '/'))))
            break;
    }
    if (i > run)
        code.append(p + run, i - run);
    return code.trimmed();
}

QString ZqGCode::loadStr(const QString &line)
{
    m_state.lastGPoint = m_state.curGPoint;
    QString code = codeOf(line, false);
    if (code.contains(QLatin1Char('[')) && !evaluateBrackets(code))
        return tr("Error load G string:") + code;

    resetGValid();
    resetMValid();
    resetValValid();
    const int pms = readWords(code);
    storeG59OrFeed();
    for (int i = 0; i < GList.size(); ++i) {
        const QString word = GList.at(i);
        // G54.1 would select G54 even when its P is refused below.
        if (word == QLatin1String("G54.1") && extraSCIndex() < 0)
            continue;
        applyGWord(word);
    }
    applyPolar();
    return GList.isEmpty() ? QString() : applyLineActions(pms);
}

// Replaces each "letter [expression]" by the letter and the expression's
// value, written so that the word reads back the exact double.
bool ZqGCode::evaluateBrackets(QString &code)
{
    int open = code.indexOf(QLatin1Char('['));
    while (open >= 0) {
        const int close = code.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            return true;
        int letter = open - 1;
        while (letter >= 0 && isSpaceChar(code.at(letter).unicode()))
            --letter;
        if (letter < 0 || !isUpperChar(code.at(letter).unicode())) {
            open = code.indexOf(QLatin1Char('['), open + 1);
            continue;
        }
        if (!expression)
            expression = std::make_unique<ZqGExpression>();
        double v = 0;
        if (!expression->evaluate(code.mid(open + 1, close - open - 1), &v))
            return false;
        code.replace(letter + 1, close - letter, QString::number(v, 'G', QLocale::FloatingPointShortest));
        open = code.indexOf(QLatin1Char('['), letter + 1);
    }
    return true;
}

// Reads the address words into the values and the word lists; returns the
// dwell the P words give, in milliseconds.
int ZqGCode::readWords(const QString &code)
{
    int pms = 0;
    const QChar *p = code.constData();
    const QChar *end = p + code.size();
    while (p < end) {
        const ushort letter = p->unicode();
        const QChar *num = skipSpaces(p + 1, end);
        const int length = isUpperChar(letter) ? numberLength(num, end) : 0;
        if (length == 0) {
            ++p;
            continue;
        }
        p = num + length;
        switch (letter) {
        case 'G':
            GList.append(wordText(num, length, true));
            break;
        case 'M':
            MList.append(wordText(num, length, false));
            break;
        case 'P': {
            // P1.5 is seconds, P1500 milliseconds.
            const double v = wordNumber<double>(num, length);
            pms = truncInt(hasPoint(num, length) ? v * 1000 : v);
            setValue('P', v);
            break;
        }
        case 'T': {
            if (m_state.typeCode == 1)
                readToolWord(num, length);
            else
                setValue('T', wordNumber<int>(num, length));
            const int tool = getT();
            bool exists;
            rowOf(Table::Tools, tool, &exists);
            if (!exists)
                setDataTool(tool, QStringLiteral("index"), tool);
            break;
        }
        default:
            if (valueIndex(char(letter)) >= 0)
                setValue(char(letter), wordNumber<double>(num, length));
            break;
        }
    }
    return pms;
}

// Turning: T1 or T12 names the tool; T102 and T0102 add the offset row 02.
void ZqGCode::readToolWord(const QChar *digits, int length)
{
    const int count = int(skipDigits(digits, digits + length) - digits);
    if (count > 4)
        return;
    const int toolDigits = count <= 2 ? count : count - 2;
    setValue('T', digitsValue(digits, toolDigits));
    if (count > 2)
        m_state.offsetTurnTool = digitsValue(digits + toolDigits, 2);
}

void ZqGCode::applyGWord(const QString &word)
{
    const int length = word.size();
    bool plain = length <= 5;
    int n = 0;
    for (int i = 1; plain && i < length; ++i) {
        const ushort c = word.at(i).unicode();
        plain = isDigitChar(c);
        n = n * 10 + (c - '0');
    }
    if (plain)
        applyGCode(n, false, 0);
    else
        setGCode(word.mid(1));
}

void ZqGCode::storeG59OrFeed()
{
    const QLatin1String g59("G59");
    if (isValidValue('V') && isValidValue('F') && GList.contains(g59)) {
        {
            QMutexLocker lock(&mutexData);
            m_state.G59Values.insert(truncInt(getValue('V')), getValue('F'));
        }
        GList.removeAll(g59);
    } else if (isValidValue('F')) {
        m_state.feed = getValue('F');
    }
}

// Under G16 the X and Y words are radius and angle about the polar centre.
void ZqGCode::applyPolar()
{
    ZqGCodeState &s = m_state;
    const bool x = isValidValue('X');
    const bool y = isValidValue('Y');
    if (!s.GCode[16] || (!x && !y) || GList.contains(QLatin1String("G16")))
        return;
    const bool absolute = s.GCode[90];
    if (x)
        s.radiusG16 = absolute ? getValue('X') : s.radiusG16 + getValue('X');
    if (y)
        s.angleG16 = absolute ? getValue('Y') : s.angleG16 + getValue('Y');
    const double a = s.angleG16 * M_PI / 180.0;
    double px = std::cos(a) * s.radiusG16 + s.centerG16.x;
    double py = std::sin(a) * s.radiusG16 + s.centerG16.y;
    if (!absolute) {
        px -= s.curGPoint.x;
        py -= s.curGPoint.y;
    }
    setValue('X', px);
    setValue('Y', py);
}

// The actions of the line's G words that need its other words. Of G64,
// G154/G54.1, G68, G51, the offsets and G16 only the first present acts.
QString ZqGCode::applyLineActions(int pms)
{
    ZqGCodeState &s = m_state;
    if (GList.contains(QLatin1String("G81")) || GList.contains(QLatin1String("G83"))) {
        s.drillPms = pms;
        if (isValidValue('Z'))
            s.drillZ = takeValue('Z');
        if (isValidValue('Q'))
            s.drillQ = takeValue('Q');
        if (isValidValue('R'))
            s.drillR = takeValue('R');
        qCDebug(lcCore) << "Drill Pms=" << pms;
    }
    if (GList.contains(QLatin1String("G4"))) {
        if (isValidValue('X'))
            pms = truncInt(takeValue('X') * 1000);
        s.delayG4ms = pms;
        qCDebug(lcCore) << "G4 Pms=" << pms;
    }
    if (applyG64())
        GList.clear();
    if (GList.contains(QLatin1String("G154")) || GList.contains(QLatin1String("G54.1"))) {
        const int isc = extraSCIndex();
        if (isc < 0) {
            const QString p = isValidValue('P') ? QString::number(truncInt(getValue('P'))) : QString();
            return tr("Error G154 P") + p;
        }
        setSC(isc);
        GList.clear();
    }
    if (applyG68() || applyG51() || applyOffsets() || applyG16())
        GList.clear();
    return QString();
}

bool ZqGCode::applyG64()
{
    const bool p = isValidValue('P');
    const bool q = isValidValue('Q');
    if (!GList.contains(QLatin1String("G64")) || (!p && !q))
        return false;
    const float tolerance = p ? float(getValue('P')) : 0.0f;
    const float tail = q ? float(getValue('Q')) : 0.0f;
    if (tolerance >= 0 && tail >= 0) {
        m_state.smoothG64P = tolerance;
        m_state.smoothG64Q = tail;
    }
    return true;
}

// Index of the system that G154 P or G54.1 P selects, -1 without a P of 1..99.
int ZqGCode::extraSCIndex() const
{
    if (!isValidValue('P'))
        return -1;
    const int n = truncInt(getValue('P'));
    return n >= 1 && n <= 99 ? n + 6 : -1;
}

// G68 turns the active system about X, Y (plus the G52 offset) by R; the
// start point keeps its machine position.
bool ZqGCode::applyG68()
{
    ZqGCodeState &s = m_state;
    if (GList.contains(QLatin1String("G68")) && isValidValue('X') && isValidValue('Y')
        && isValidValue('R')) {
        const ZqGPoint p0 = getPointActivSC(s.lastGPoint, false);
        ZqGPoint centre = s.offsetG52;
        centre.x += takeValue('X');
        centre.y += takeValue('Y');
        setRotPointSC(s.activSC, 0, centre);
        setRotSC(s.activSC, takeValue('R'));
        s.lastGPoint = getPointActivSC(p0, true);
        return true;
    }
    if (GList.contains(QLatin1String("G69")))
        setRotSC(s.activSC, 0);
    return false;
}

bool ZqGCode::applyG51()
{
    ZqGPoint &scale = m_state.scaleG51;
    if (GList.contains(QLatin1String("G51"))) {
        for (int i = 0; i < 3; ++i) {
            if (isValidValue("XYZ"[i]))
                scale.*axes[i] = getValue("XYZ"[i]);
        }
        return true;
    }
    if (GList.contains(QLatin1String("G50")))
        scale.x = scale.y = scale.z = 1;
    return false;
}

// G52 and the G92 family move the offset and the start point against each
// other, so the start point keeps its machine position.
bool ZqGCode::applyOffsets()
{
    ZqGCodeState &s = m_state;
    ZqGPoint &start = s.lastGPoint;
    ZqGPoint &offset = s.offsetG52;
    const bool g52 = GList.contains(QLatin1String("G52"));
    if (g52 || GList.contains(QLatin1String("G92"))) {
        for (int i = 0; i < 3; ++i) {
            if (!isValidValue("XYZ"[i]))
                continue;
            const double v = takeValue("XYZ"[i]);
            // G52 sets the offset itself; G92 makes the start point read v.
            const double newOffset = g52 ? v : offset.*axes[i] + start.*axes[i] - v;
            start.*axes[i] += offset.*axes[i] - newOffset;
            offset.*axes[i] = newOffset;
        }
        s.activOffsetG52 = g52 ? offset != ZqGPoint() : true;
        if (!g52)
            s.savedOffsetG92 = offset;
        return true;
    }
    const bool clear = GList.contains(QLatin1String("G92.1"));
    if (clear || GList.contains(QLatin1String("G92.2"))) {
        s.activOffsetG52 = false;
        start = start + offset;
        if (clear)
            s.savedOffsetG92 = ZqGPoint();
        offset = ZqGPoint();
        return true;
    }
    if (GList.contains(QLatin1String("G92.3"))) {
        s.activOffsetG52 = true;
        for (int i = 0; i < 3; ++i) {
            start.*axes[i] += offset.*axes[i] - s.savedOffsetG92.*axes[i];
            offset.*axes[i] = s.savedOffsetG92.*axes[i];
        }
        return true;
    }
    return false;
}

bool ZqGCode::applyG16()
{
    ZqGCodeState &s = m_state;
    if (!GList.contains(QLatin1String("G16")))
        return false;
    s.centerG16 = s.curGPoint;
    const bool absolute = s.GCode[90];
    if (isValidValue('X'))
        s.centerG16.x = takeValue('X') + (absolute ? 0 : s.curGPoint.x);
    if (isValidValue('Y'))
        s.centerG16.y = takeValue('Y') + (absolute ? 0 : s.curGPoint.y);
    return true;
}

bool ZqGCode::detectMCode(const QString &line)
{
    const QString code = codeOf(line, true);
    const QChar *end = code.constData() + code.size();
    for (const QChar *p = code.constData(); p < end; ++p) {
        if (p->unicode() != 'M')
            continue;
        const QChar *num = skipSpaces(p + 1, end);
        // M[...] becomes an M word once its expression is evaluated.
        if (numberLength(num, end) > 0 || (num < end && num->unicode() == '['))
            return true;
    }
    return false;
}

QStringList ZqGCode::splitCommand(const QString &text)
{
    QStringList words;
    QString word;
    bool number = false;
    for (const char c : text.toLatin1()) {
        if (!number) {
            if (isDigit(c) || c == '-' || c == '.') {
                word += QLatin1Char(c);
                number = true;
            } else if (isLetter(c)) {
                word += QLatin1Char(c);
            }
        } else if (isDigit(c) || c == '.' || c == 'E') {
            word += QLatin1Char(c);
        } else {
            words << word;
            word.clear();
            number = false;
            if (isLetter(c))
                word += QLatin1Char(c);
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

void ZqGCode::init()
{
    loadStr(m_state.strInit);
}

// ---------------------------------------------------------------- texts

QString ZqGCode::getActivGCodeString() const
{
    const ZqGCodeState &s = m_state;
    QString text;
    if (!s.GCode[53] && !s.GCode[28])
        text += getSCGStr(s.activSC) + QLatin1Char(' ');
    for (int n = 0; n < 1000; ++n) {
        if (!s.GCode[n])
            continue;
        if (n == 61)
            text += s.GCode[ZqGCodeState::flagG61_1] ? QStringLiteral("G61.1 ") : QStringLiteral("G61 ");
        else if (n == 7)
            text += s.typeCode == 1 ? QStringLiteral("G7 ") : QString();
        else if (n == 64)
            text += QStringLiteral("G64(P%1Q%2) ").arg(g6(s.smoothG64P), g6(s.smoothG64Q));
        else if (n != 8)
            text += QStringLiteral("G%1 ").arg(n);
    }
    const ZqGPoint &k = s.scaleG51;
    if (k.x != 1 || k.y != 1 || k.z != 1)
        text += QStringLiteral("\nG51(X%1 Y%2 Z%3)").arg(g6(k.x), g6(k.y), g6(k.z));
    const ZqGPoint &o = s.offsetG52;
    if (s.activOffsetG52)
        text += QStringLiteral("\nG52(X%1 Y%2 Z%3)").arg(g6(o.x), g6(o.y), g6(o.z));
    text += s.overrideFeed >= 0 ? QStringLiteral("\nFov") : QStringLiteral("\nF");
    text += g6(getFeed());
    text += QStringLiteral(" S%1 T%2(%3) D%4 H%5")
                .arg(g6(getValue('S')), g6(getValue('T')), QString::number(curToolNumber()),
                     g6(getValue('D')), g6(getValue('H')));
    return text;
}

QStringList ZqGCode::getContextGCodeList() const
{
    const ZqGCodeState &s = m_state;
    QStringList list;
    for (int n = 0; n < 1000; ++n) {
        if (!s.GCode[n] || n == 16 || n == 52 || n == 92)
            continue;
        if (n == 61)
            list << (s.GCode[ZqGCodeState::flagG61_1] ? QStringLiteral("G61.1 ") : QStringLiteral("G61 "));
        else if (n == 64)
            list << QStringLiteral("G64 P%1 Q%2").arg(g6(s.smoothG64P), g6(s.smoothG64Q));
        else
            list << QStringLiteral("G%1 ").arg(n);
    }
    const ZqGPoint &k = s.scaleG51;
    if (k.x != 1 || k.y != 1 || k.z != 1)
        list << QStringLiteral("G51 X%1 Y%2 Z%3").arg(g6(k.x), g6(k.y), g6(k.z));
    return list;
}

QStringList ZqGCode::getContextGValueList(const QString &filter) const
{
    QStringList list;
    for (const char letter : {'F', 'S', 'T', 'D', 'H'}) {
        if (filter.isEmpty() || filter.contains(QLatin1Char(letter)))
            list << QLatin1Char(letter) + g6(getValue(letter));
    }
    return list;
}

void ZqGCode::setContextList(const QStringList &list)
{
    for (const QString &line : list)
        loadStr(line);
}

QString ZqGCode::getSupportGCode()
{
    return QStringLiteral(
        "<b>GCode:</font></b><ol><li>P(offset tool)</li><li>G0,G1</li><li>G2,G3 (I,J,K,R) </li>"
        "<li>G4 (P1000 X1.0) </li><li>G7,G8 (Diametr/Radius X (turn only))</li><li>G17,G18,G19</li>"
        "<li>G28 </li><li>G40 G41 G42</li><li>G43 G44 G49</li><li>G51,G50(XYZ scale)</li>"
        "<li>G52(XYZ set offset all SC)</li><li>G53(no modal)</li><li>G54-G59</li>"
        "<li>G61,G61.1,G64(P,Q)</li><li>G68,G69(X,Y,R)</li><li>G80,G81,G83(Z,R,Q)</li>"
        "<li>G90,G91</li><li>G92(set cur pos to G52)</li><li>G92.1(off & clear G92)"
        "<li>G92.2(off G92)<li>G92.3(restore G92)<li>G93,G94,G95</li><li>G98,G99</li>"
        "<li>G111(backlash),G112(pre backlash)</li></ol>");
}

QString ZqGCode::getSupportSCData()
{
    return QStringLiteral(
        "<b>SC Data:</font></b><ol><li> X,Y,Z,A,B,C (offset of G53)</li>"
        "<li> Rot (rot SC in plane XY) </li><li> Xrot0,Yrot0 (base point rot) </li>"
        "<li> Xrot1,Yrot1 (check point rot) </li></ol>");
}

QString ZqGCode::getSupportToolData()
{
    return QStringLiteral(
        "<b>Tool Data:</font></b><ol><li> Xo,Yo,Zo (tool offset)</li>"
        "<li> Xw,Yw,Zw (add tool offset) </li><li> H,Hw (tool height) </li>"
        "<li> D,Dw (tool diametr) </li></ol>");
}

// ---------------------------------------------------------------- settings

namespace {

// An unreadable or non-finite number reads as 0.
double attributeNumber(const QStringRef &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace

void ZqGCode::writeXMLData(QXmlStreamWriter &xml) const
{
    const ZqGCodeState &s = m_state;
    xml.writeAttribute(QStringLiteral("ofstBackLongDrill"), g6(s.ofstBackLongDrill));
    xml.writeAttribute(QStringLiteral("strRunProgram"), s.strRunProgram);
    xml.writeAttribute(QStringLiteral("strInit"), s.strInit);
    xml.writeAttribute(QStringLiteral("curTool"), QString::number(curToolNumber()));
    xml.writeAttribute(QStringLiteral("typeCode"), QString::number(s.typeCode));
    xml.writeAttribute(QStringLiteral("maxErrorIJK"), g6(s.maxErrorIJK));
}

// The init text runs last, under the dialect just read.
void ZqGCode::readXMLData(QXmlStreamReader &xml)
{
    ZqGCodeState &s = m_state;
    const QXmlStreamAttributes a = xml.attributes();
    const double back = attributeNumber(a.value(QLatin1String("ofstBackLongDrill")));
    if (back >= 0)
        s.ofstBackLongDrill = back;
    s.strRunProgram = a.value(QLatin1String("strRunProgram")).toString();
    s.typeCode = a.value(QLatin1String("typeCode")).toInt();
    const QStringRef tool = a.value(QLatin1String("curTool"));
    if (!tool.isEmpty()) {
        s.curTool = tool.toInt();
        emit changedTool(s.curTool);
    }
    const QStringRef maxError = a.value(QLatin1String("maxErrorIJK"));
    if (!maxError.isEmpty())
        s.maxErrorIJK = attributeNumber(maxError);
    s.strInit = a.value(QLatin1String("strInit")).toString();
    loadStr(s.strInit);
}

// ---------------------------------------------------------------- script interface

void ZqGCode::setCurTool(int index)
{
    m_state.curTool = index;
    emit changedTool(index);
}

int ZqGCode::getCurTool() const
{
    return curToolNumber();
}

void ZqGCode::setXDiam(bool en)
{
    setGCode(en ? 7 : 8);
}

void ZqGCode::setDataCurTool(const QString &key, const QVariant &value)
{
    setDataTool(getT(), key, value);
}

void ZqGCode::setDataCurSC(const QString &key, const QVariant &value)
{
    setDataSC(m_state.activSC, key, value);
}

bool ZqGCode::isContainsDataCurTool(const QString &key) const
{
    return isContainsDataTool(curToolNumber(), key);
}

bool ZqGCode::isContainsDataCurSC(const QString &key) const
{
    return isContainsDataSC(m_state.activSC, key);
}

QString ZqGCode::getDataToolStr(int iTool, const QString &key, const QString &defvalue) const
{
    return getDataTool(iTool, key, defvalue).toString();
}

QString ZqGCode::getDataCurToolStr(const QString &key, const QString &defvalue) const
{
    return getDataToolStr(curToolNumber(), key, defvalue);
}

double ZqGCode::getDataSCNum(int iSC, const QString &key, double defvalue) const
{
    return getDataSC(iSC, key, defvalue).toDouble();
}

QString ZqGCode::getDataSCStr(int iSC, const QString &key, const QString &defvalue) const
{
    return getDataSC(iSC, key, defvalue).toString();
}

double ZqGCode::getDataCurSCNum(const QString &key, double defvalue) const
{
    return getDataSCNum(m_state.activSC, key, defvalue);
}

QString ZqGCode::getDataCurSCStr(const QString &key, const QString &defvalue) const
{
    return getDataSCStr(m_state.activSC, key, defvalue);
}

void ZqGCode::setRotCurSC(double rot)
{
    setRotSC(m_state.activSC, rot);
}

double ZqGCode::calcRotCurSC(double x, double y) const
{
    return calcRotSC(m_state.activSC, x, y);
}

double ZqGCode::getRotCurSC() const
{
    return getRotSC(m_state.activSC);
}

int ZqGCode::getT() const
{
    return truncInt(getValue('T'));
}

void ZqGCode::setT(double T)
{
    setValue('T', T);
}

bool ZqGCode::isGCode(int i) const
{
    return i >= 0 && i < ZqGCodeState::flagCount && m_state.GCode[i];
}

void ZqGCode::setOffsetBackLongDrill(double offset)
{
    if (offset >= 0)
        m_state.ofstBackLongDrill = offset;
}

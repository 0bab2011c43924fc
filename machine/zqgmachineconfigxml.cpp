// The machine file mmconfig.xml as XML: one table per element checks,
// takes and writes its attributes.
#include "zqgmachine.h"

#include "taviro.h"
#include "zqframe.h"
#include "zqgdrive.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqtextform.h"
#include "zqxmltable.h"

#include <QCoreApplication>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cfloat>
#include <limits>
// Last: it checks every emit below.
#include "zqgmachinelocker.h"

namespace {

// For settings kept in double precision, the distance and feed of G1StartAt; those narrowed to
// float on reading go through float6.
QString exact6(double v)
{
    return ZqTextForm::exact(v, 'g', 6);
}

// Kept in single precision: written as the value that is read back.
QString float6(double v)
{
    return ZqTextForm::exact(float(v), 'g', 6);
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The count is passed as both the least and the greatest number of values, so exactly that many
// are accepted. The setters of the rows index the split text without a size check and depend on
// this. An empty result means the text is fine.
QString numbersProblem(const QString &text, int count, double min, double max)
{
    return ZqXmlValue::realsProblem(text, count, count, min, max);
}

// The start at a line: distance, then feed.
QString startAtProblem(const QString &text)
{
    return numbersProblem(text, 2, 0, DBL_MAX);
}

// An older file's spindle range, minimum then maximum.
QString rangeProblem(const QString &text)
{
    QString why = numbersProblem(text, 2, 0, FLT_MAX);
    const QStringList parts = text.split(QLatin1Char(','));
    // The first condition also guards the second: a text already refused may have fewer than two
    // parts, and at(1) would be out of bounds. Equal ends are refused too: "0,100" passes,
    // "100,100" does not.
    if (why.isEmpty() && !(parts.at(1).toDouble() > parts.at(0).toDouble()))
        why = QCoreApplication::translate("ZqGMachine", "not a range: its maximum is not above its minimum");
    return why;
}

// An older file's correction list: pairs of speed and corrected speed.
QString correctionProblem(const QString &text)
{
    // From two numbers up, with no practical upper bound; the parity is checked next, so
    // "1000,980,2000" is refused for its three numbers.
    const QString why = ZqXmlValue::realsProblem(text, 2, std::numeric_limits<int>::max(), -FLT_MAX, FLT_MAX);
    if (why.isEmpty() && text.split(QLatin1Char(',')).size() % 2 != 0)
        return QCoreApplication::translate("ZqGMachine", "not pairs of numbers");
    return why;
}

QString pointProblem(const QString &text)
{
    return ZqGPoint::textProblem(text);
}

QString frameProblem(const QString &text)
{
    return ZqFrame::textProblem(text);
}

// The name is used to build the controller's file name in readDevice and saveConfigFiles, so it is
// held to the rule of the controller link before anything uses it.
QString controllerProblem(const QString &text)
{
    return ZqDevice::isValidName(text) ? QString()
                                       : QCoreApplication::translate("ZqGMachine", "not a controller name");
}

// Elements a machine file holds once: a second would set again what the
// first set, and only one is saved.
const char *const singleElements[] = {"Device", "Drive", "Position", "HomePos", "GModel", "GCode", "Outputs"};

} // namespace

// The rows reach the machine's own settings.
struct ZqGMachine::ConfigRows
{
    using Attr = ZqXmlAttr<ZqGMachine>;
    using Kind = ZqXmlValue::Kind;
    using Text = std::optional<QString>;

    // In the order of the file; an older attribute before the newer one that wins.
    static constexpr Attr root[] = {
        {"strFindDrivePos", Kind::Text, 0, 0, [](ZqGMachine &m, const ZqXmlTaken &v) { m.setFindDrivePosStr(v.text); },
         [](const ZqGMachine &m) -> Text { return m.getFindDrivePosStr(); }},
        {"autoSetSafeProbe", Kind::Flag, 0, 1,
         [](ZqGMachine &m, const ZqXmlTaken &v) { m.setEnableAutoSafeProbe(v.flag()); },
         [](const ZqGMachine &m) -> Text { return flag(m.autoSetSafeProbe); }},
        {"AutoStart", Kind::Flag, 0, 1, [](ZqGMachine &m, const ZqXmlTaken &v) { m.autoStartGCode = v.flag(); }, nullptr},
        {"autoStartGCode", Kind::Flag, 0, 1, [](ZqGMachine &m, const ZqXmlTaken &v) { m.autoStartGCode = v.flag(); },
         [](const ZqGMachine &m) -> Text { return flag(m.autoStartGCode); }},
        {"actSafeProbe", Kind::Whole, 0, 2, [](ZqGMachine &m, const ZqXmlTaken &v) { m.actSafeProbe = v.whole(); },
         [](const ZqGMachine &m) -> Text { return QString::number(m.actSafeProbe); }},
        {"useGModel", Kind::Flag, 0, 1, [](ZqGMachine &m, const ZqXmlTaken &v) { m.useGModel = v.flag(); },
         [](const ZqGMachine &m) -> Text { return flag(m.useGModel); }},
        // Only a machine that lifts in a pause has it.
        {"hPause", Kind::Real, -FLT_MAX, FLT_MAX,
         [](ZqGMachine &m, const ZqXmlTaken &v) {
             // The presence of the attribute is itself the setting. The writer gives no value
             // while this is false, so a height of 0 stays distinct from no lift at all.
             m.pauseHeightOn = true;
             // Narrowed to single precision at once, so that the value in use is the one float6
             // writes and the next start reads.
             m.pauseHeight = double(float(v.number()));
         },
         [](const ZqGMachine &m) -> Text { return m.pauseHeightOn ? float6(m.pauseHeight) : Text(); }},
        {"useMPG", Kind::Flag, 0, 1, [](ZqGMachine &m, const ZqXmlTaken &v) { m.useMPG = v.flag(); },
         [](const ZqGMachine &m) -> Text { return flag(m.useMPG); }},
        {"feedVBacklash", Kind::Real, 0, FLT_MAX,
         [](ZqGMachine &m, const ZqXmlTaken &v) { m.correction.setFeedVBacklash(double(float(v.number()))); },
         [](const ZqGMachine &m) -> Text { return float6(m.correction.getFeedVBacklash()); }},
        {"percentManualStr", Kind::Form, 0, 0,
         [](ZqGMachine &m, const ZqXmlTaken &v) { m.setPercentManualStr(v.text); },
         [](const ZqGMachine &m) -> Text { return m.getPercentManualStr(); }, false, percentManualProblem},
        {"changedXYDir", Kind::Flag, 0, 1, [](ZqGMachine &m, const ZqXmlTaken &v) { m.setChangedXYDir(v.flag()); },
         [](const ZqGMachine &m) -> Text { return flag(m.changedXYDir); }},
        {"enableG28StartAt", Kind::Flag, 0, 1,
         [](ZqGMachine &m, const ZqXmlTaken &v) { m.setEnableG28StartAt(v.flag()); },
         [](const ZqGMachine &m) -> Text { return flag(m.enableG28StartAt); }},
        {"G1StartAt", Kind::Form, 0, 0,
         [](ZqGMachine &m, const ZqXmlTaken &v) {
             // Both parts exist because startAtProblem has passed the text before it is taken:
             // "5,300" sets a distance of 5 and a feed of 300.
             const QStringList parts = v.text.split(QLatin1Char(','));
             m.setDistG1StartAt(parts.at(0).toDouble());
             m.setFeedG1StartAt(parts.at(1).toDouble());
         },
         [](const ZqGMachine &m) -> Text { return exact6(m.distG1StartAt) + QLatin1Char(',') + exact6(m.feedG1StartAt); },
         false, startAtProblem},
        // An older file's spindle range and correction list, converted once.
        {"MinMaxOutS", Kind::Form, 0, 0,
         [](ZqGMachine &m, const ZqXmlTaken &v) {
             // In percent, as convertLegacySpindle divides by 100: "0,100" becomes an output span
             // of 1. There is no writer, so the attribute is gone after the next save.
             const QStringList parts = v.text.split(QLatin1Char(','));
             m.minOutS = parts.at(0).toFloat();
             m.maxOutS = parts.at(1).toFloat();
         },
         nullptr, false, rangeProblem},
        {"MinMaxS", Kind::Form, 0, 0,
         [](ZqGMachine &m, const ZqXmlTaken &v) {
             // The speeds that correspond to the ends of MinMaxOutS. With "0,24000" here and
             // "0,100" there, convertLegacySpindle turns a corrected speed of 12000 into an output
             // of 0.5.
             const QStringList parts = v.text.split(QLatin1Char(','));
             m.minS = parts.at(0).toFloat();
             m.maxS = parts.at(1).toFloat();
         },
         nullptr, false, rangeProblem},
        {"correctSOut", Kind::Form, 0, 0, [](ZqGMachine &m, const ZqXmlTaken &v) { m.setStringCorrectSOut(v.text); },
         nullptr, false, correctionProblem},
    };
    // The row has no setter: taking the name means finding and opening the controller, which
    // readDevice does, and that needs to know whether the file is trusted.
    static constexpr Attr device[] = {
        {"Taviro", Kind::Form, 0, 0, nullptr,
         [](const ZqGMachine &m) -> Text { return m.motDevice ? m.motDevice->getName() : QString(); }, false,
         controllerProblem},
    };
    static constexpr Attr position[] = {
        {"G28", Kind::Form, 0, 0,
         [](ZqGMachine &m, const ZqXmlTaken &v) { m.m_GCode.state().positionG28.fromString(v.text); },
         [](const ZqGMachine &m) -> Text { return m.m_GCode.state().positionG28.toString(); }, false, pointProblem},
    };
    // An older file's G28 position.
    static constexpr Attr homePos[] = {
        {"GPoint", Kind::Form, 0, 0,
         [](ZqGMachine &m, const ZqXmlTaken &v) { m.m_GCode.state().positionG28.fromString(v.text); }, nullptr, false,
         pointProblem},
    };
    // An older file's coordinate system: points, or frames of which X, Y, Z count.
    static constexpr Attr legacySC[] = {
        {"i", Kind::Whole, 0, std::numeric_limits<int>::max(), nullptr, nullptr},
        {"Frame", Kind::Form, 0, 0, nullptr, nullptr, false, frameProblem},
        {"GPoint", Kind::Form, 0, 0, nullptr, nullptr, false, pointProblem},
        {"refPoint0", Kind::Form, 0, 0, nullptr, nullptr, false, pointProblem},
        {"refPoint1", Kind::Form, 0, 0, nullptr, nullptr, false, pointProblem},
    };
    // An older file's tool: diameter, D and H in one attribute.
    static constexpr Attr legacyTool[] = {
        {"i", Kind::Whole, 0, std::numeric_limits<int>::max(), nullptr, nullptr},
        {"Data", Kind::Form, 0, 0, nullptr, nullptr, false,
         [](const QString &text) { return numbersProblem(text, 3, -DBL_MAX, DBL_MAX); }},
    };
};

// What a walk of the machine file has met so far.
struct ZqGMachine::ConfigWalk
{
    // False in the checking pass, which must leave the machine untouched; true when the values are
    // put to use.
    bool take;
    // Whether the whole file passed checkConfig; readDevice opens no controller without it.
    bool trusted;
    // Name of each single element met, with the line it began on, for the message about a second
    // one.
    QHash<QString, qint64> elements;
    // The same for drives, keyed by the name in upper case.
    QHash<QString, qint64> drives;
};

// Reports the first part that fails, cut to 40 characters to keep the message short. An empty text
// still splits into one empty part, so it is judged as a value and not passed over.
QString ZqGMachine::percentManualProblem(const QString &text)
{
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString why = zqValueProblem(ZqValueKind::Above, part, 0, 100);
        if (!why.isEmpty())
            return tr("\"%1\" is %2").arg(part.left(40), why);
    }
    return QString();
}

// The whole document, before anything of it is used: well-formed, complete,
// with the root a machine file has and every value of its kind and range.
ZqFileProblem ZqGMachine::checkConfig(QIODevice &file)
{
    // Before any parsing, so an oversized file costs no reading. loadConfig repeats this test and
    // then does not walk the file at all.
    if (const ZqFileProblem tooLarge = ZqDamagedFile::sizeProblem(file.size()); tooLarge.isDamaged())
        return tooLarge;
    QXmlStreamReader reader(&file);
    // The same walk that later takes the values, so both passes apply the same rules; here it sets
    // nothing and opens nothing.
    const bool root = walkConfig(reader, false, false);
    // The walk stops at the closing root tag, or at once under a foreign root. Reading on to the
    // end finds damage behind that point; atEnd is also true after an error, so the loop ends
    // there.
    while (!reader.atEnd())
        reader.readNext();
    // Asked before the missing root: an empty or broken file also has no root, and the parser's
    // reason and line say more.
    if (reader.hasError())
        return {int(reader.lineNumber()), reader.errorString()};
    if (!root)
        return {0, tr("no VeskarConfig element")};
    return {};
}

// Returns false only if the root element is not found. Damage further in is left as the reader's
// error, which checkConfig looks at. When a damaged file is taken, what stood before the damage is
// already set and stays in use.
bool ZqGMachine::walkConfig(QXmlStreamReader &reader, bool take, bool trusted)
{
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("VeskarConfig"))
        return false;
    // True although the attributes were refused, since the root itself was there. The attributes
    // are checked together before the first is taken, so one bad value leaves them all unset.
    if (!ZqXmlTable::check(reader, ConfigRows::root))
        return true;
    if (take)
        ZqXmlTable::take(reader.attributes(), ConfigRows::root, *this);
    ConfigWalk walk{take, trusted, {}, {}};
    // Any error raised by a called method makes atEnd true, which is how a refusal deeper down
    // ends the walk.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("VeskarConfig"))
            break;
        if (reader.isStartElement())
            walkConfigElement(reader, walk);
    }
    return true;
}

// Called for start elements at whatever depth the walk meets them. Names without a branch are
// passed over but their children are not, so a child with a known name is still handled. SC and
// Tool may repeat and are therefore not among the single elements.
void ZqGMachine::walkConfigElement(QXmlStreamReader &reader, ConfigWalk &walk)
{
    // Copied, because the reader's own name is valid only until it reads on, while this one is
    // compared after that and kept as a key.
    const QString name = reader.name().toString();
    for (const char *single : singleElements) {
        if (name != QLatin1String(single))
            continue;
        if (walk.elements.contains(name)) {
            reader.raiseError(
                tr("the element %1 is given twice (first at line %2)").arg(name).arg(walk.elements.value(name)));
            return;
        }
        walk.elements.insert(name, reader.lineNumber());
    }
    // Skipped with all its content; otherwise the walk would go on into its children and treat a
    // known name there as a setting of the machine.
    if (name == QLatin1String("Outputs")) {
        reader.skipCurrentElement();
    } else if (name == QLatin1String("Drive")) {
        walkDrives(reader, walk);
    } else if (name == QLatin1String("Device")) {
        // The check runs in both passes, the controller is touched only in the taking one.
        if (ZqXmlTable::check(reader, ConfigRows::device) && walk.take)
            readDevice(reader, walk.trusted);
    } else if (name == QLatin1String("Position")) {
        if (walk.take)
            ZqXmlTable::read(reader, ConfigRows::position, *this);
        else
            ZqXmlTable::check(reader, ConfigRows::position);
    } else if (name == QLatin1String("HomePos")) {
        if (walk.take)
            ZqXmlTable::read(reader, ConfigRows::homePos, *this);
        else
            ZqXmlTable::check(reader, ConfigRows::homePos);
    } else if (name == QLatin1String("GModel")) {
        if (walk.take)
            m_GModel.readXMLData(reader);
        else
            ZqGModel::checkXMLData(reader);
    } else if (name == QLatin1String("GCode")) {
        if (walk.take)
            m_GCode.readXMLData(reader);
        else
            ZqGCode::checkXMLData(reader);
    } else if (name == QLatin1String("SC")) {
        if (ZqXmlTable::check(reader, ConfigRows::legacySC) && walk.take)
            readLegacySC(reader);
    } else if (name == QLatin1String("Tool")) {
        if (ZqXmlTable::check(reader, ConfigRows::legacyTool) && walk.take)
            readLegacyTool(reader);
    }
}

// A drive is made only from an element that reads whole, and only where the
// controller has axes; a name given twice is damage (the second would be
// dropped).
void ZqGMachine::walkDrives(QXmlStreamReader &reader, ConfigWalk &walk)
{
    auto *axes = static_cast<ZqModuleAxis *>(module(ZqModule::typeMAxis));
    // Only the taking pass needs the axes; the checking pass goes on without them, so a file's
    // drives are verified even with no controller. Skipping moves past the children, which
    // walkConfig would otherwise visit.
    if (walk.take && !axes) {
        reader.skipCurrentElement();
        return;
    }
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("Drive"))
            return;
        if (!reader.isStartElement()
            || (reader.name() != QLatin1String("ZqGDrive") && reader.name() != QLatin1String("VeskarDrive")))
            continue;
        // Refused before a drive object exists, so there is nothing to clean up.
        if (!ZqGDrive::checkXMLData(reader))
            return;
        // In upper case, so that "x" and "X" count as the same drive.
        const QString name = reader.attributes().value(QLatin1String("name")).toString().toUpper();
        if (name.isEmpty() || walk.drives.contains(name)) {
            reader.raiseError(name.isEmpty() ? tr("a drive without a name")
                                             : tr("the drive %1 is given twice (first at line %2)")
                                                   .arg(name)
                                                   .arg(walk.drives.value(name)));
            return;
        }
        // Recorded in the checking pass too, or duplicates would be noticed only after drives had
        // been made.
        walk.drives.insert(name, reader.lineNumber());
        if (!walk.take)
            continue;
        // Created without a name; readXMLData fills it in, so it must run before addDrive.
        auto *drive = new ZqGDrive(QString(), axes);
        drive->readXMLData(reader);
        if (!addDrive(drive)) {
            qCDebug(lcMachine) << "ZqGMachine drive refused" << drive->getName();
            reader.raiseError(tr("the drive %1 is not taken by the machine").arg(drive->getName()));
            // A refused drive is still owned here. It goes only after its name has been used in
            // the messages above; an accepted one is left to the machine.
            delete drive;
            return;
        }
        const QString gname = drive->getGName();
        // Only for axes that have a drive; a coordinate without one keeps its earlier value in
        // unsetGPoint.
        if (gname == QLatin1String("X") || gname == QLatin1String("Y") || gname == QLatin1String("Z"))
            m_GCode.state().unsetGPoint.set(gname, std::numeric_limits<double>::quiet_NaN());
    }
}

// An older file's coordinate system: points, or frames of which X, Y, Z count.
void ZqGMachine::readLegacySC(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes a = reader.attributes();
    // A missing attribute reads as 0, so such an entry goes to system 0.
    const int i = a.value(QLatin1String("i")).toInt();
    const auto point = [&a](const char *name) {
        ZqGPoint p;
        p.fromString(a.value(QLatin1String(name)).toString());
        return p;
    };
    const auto framePoint = [&a](const char *name) {
        ZqFrame f;
        f.fromString(a.value(QLatin1String(name)).toString());
        // Only the position of the frame is used; the other six coordinates become 0.
        return ZqGPoint(f.x, f.y, f.z, 0, 0, 0, 0, 0, 0);
    };
    // Frame decides the form of all three attributes: where it is present, the reference points
    // are read as frames as well.
    const bool frames = a.hasAttribute(QLatin1String("Frame"));
    m_GCode.setOffsetSC(i, frames ? framePoint("Frame") : point("GPoint"));
    m_GCode.setRotPointSC(i, 0, frames ? framePoint("refPoint0") : point("refPoint0"));
    m_GCode.setRotPointSC(i, 1, frames ? framePoint("refPoint1") : point("refPoint1"));
}

// An older file's tool: diameter, D and H in one attribute, or one column per attribute.
void ZqGMachine::readLegacyTool(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes a = reader.attributes();
    QVariantMap row;
    // With Data the index comes from "i": i="3" and Data="6,1,2" give index 3, Diam 6, D 1 and H
    // 2. Without it each attribute name is used as the column name, so the index must be called
    // "index".
    if (a.hasAttribute(QLatin1String("Data"))) {
        row.insert(QStringLiteral("index"), a.value(QLatin1String("i")).toString());
        const QStringList data = a.value(QLatin1String("Data")).toString().split(QLatin1Char(','));
        if (data.size() == 3) {
            row.insert(QStringLiteral("Diam"), data[0]);
            row.insert(QStringLiteral("D"), data[1]);
            row.insert(QStringLiteral("H"), data[2]);
        }
    } else {
        for (const QXmlStreamAttribute &attribute : a)
            row.insert(attribute.name().toString(), attribute.value().toString());
    }
    bool ok = false;
    const int index = row.value(QStringLiteral("index")).toInt(&ok);
    // Without a usable index the tool goes to the position equal to the current count: with four
    // tools in the table, to 4.
    m_GCode.setTool(ok ? index : m_GCode.getDataTools().count(), row);
}

// Builds the document in memory only. saveConfigFiles writes it to disk only if the problem text
// is empty, so one refused value leaves the old file as it was.
QByteArray ZqGMachine::writeConfig(QString *problem)
{
    QByteArray document;
    QXmlStreamWriter w(&document);
    w.setAutoFormatting(true);
    // Must precede writeStartDocument, which puts the encoding into the XML declaration that a
    // reader goes by.
    w.setCodec("Windows-1251");
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("VeskarConfig"));
    QStringList problems;
    problems << ZqXmlTable::write(w, ConfigRows::root, *this);
    // Device has to come before Drive: the file is read in one pass, and walkDrives looks up the
    // controller's axes when it meets the drives.
    w.writeStartElement(QStringLiteral("Device"));
    ZqXmlTable::write(w, ConfigRows::device, *this);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Drive"));
    for (ZqDrive *d : qAsConst(driveList)) {
        // The element is named after the drive's class, and walkDrives passes over names other
        // than the two it knows. Renaming the class without adding the new name there would lose
        // the drives at the next start.
        w.writeStartElement(QString::fromLatin1(d->metaObject()->className()));
        // Writing continues after a refused value, so that one save reports the problems of every
        // drive together.
        const QString drive = d->writeXMLData(w);
        if (!drive.isEmpty())
            problems << tr("the drive %1: %2").arg(d->getName(), drive);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Position"));
    problems << ZqXmlTable::write(w, ConfigRows::position, *this);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("GModel"));
    m_GModel.writeXMLData(w);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("GCode"));
    m_GCode.writeXMLData(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // Parts without a problem leave empty entries. Joined, two of them would give "; ", and the
    // caller would take that for an error and not save.
    problems.removeAll(QString());
    *problem = problems.join(QStringLiteral("; "));
    return document;
}

/*
 * Checks ZqGModel, which turns a nine-value machine point into a frame by chaining the axes named
 * in a list. The expected frames come from a small double-precision rigid transformation kept
 * here, or from numbers worked out by hand. Further tests cover the reduction of rotary angles,
 * the choice of end angle for endless axes, and the XML form of the model. Most tests fill a
 * ZqGModelData, hand it over with setData and then ask for a frame, which also records the axis
 * positions in the model's data.
 */
#include <QtTest>

#include "matrixcheck.h"
#include "zqgmodel.h"

#include <cmath>

using namespace matrixcheck;

namespace {
using matrixcheck::operator*;

// Rigid transformation in double precision: rotation r, then translation t.
struct Rigid {
    // Turning by 0 gives the identity, so a default Rigid leaves a point where it is.
    M3 r = rot('X', 0);
    double t[3] = {0, 0, 0};
};

// The right factor acts first: its translation is turned by l.r and then moved by l.t. Swapping
// the factors gives another result as soon as a rotation is involved.
Rigid operator*(const Rigid &l, const Rigid &r)
{
    Rigid m;
    m.r = l.r * r.r;
    for (int i = 0; i < 3; ++i)
        m.t[i] = l.t[i] + l.r[i][0] * r.t[0] + l.r[i][1] * r.t[1] + l.r[i][2] * r.t[2];
    return m;
}

// The angles follow the frame convention, not the machine letters: a turns about Z, b about Y and
// c about X, with the turn about X applied first. A machine axis A turning about X therefore goes
// in as c.
Rigid frame(double x, double y, double z, double a, double b, double c)
{
    Rigid m;
    m.r = rot('Z', a) * rot('Y', b) * rot('X', c);
    m.t[0] = x;
    m.t[1] = y;
    m.t[2] = z;
    return m;
}

// The transpose is the inverse only for a pure rotation, which holds for what frame() and the
// product build. The translation is turned back and negated: a plain shift by (5, -5, 0) gives
// (-5, 5, 0).
Rigid inverse(const Rigid &m)
{
    Rigid inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inv.r[i][j] = m.r[j][i];
    for (int i = 0; i < 3; ++i)
        inv.t[i] = -(inv.r[i][0] * m.t[0] + inv.r[i][1] * m.t[1] + inv.r[i][2] * m.t[2]);
    return inv;
}

ZqGPoint pt(double x, double y, double z, double a = 0, double b = 0, double c = 0)
{
    return ZqGPoint(x, y, z, a, b, c, 0, 0, 0);
}

// A small table-tilting machine: A turns about X around a pivot 100 above the
// table, C turns about Z on top of it, both chained after the linear axes.
ZqGModelData tiltingTable()
{
    ZqGModelData data;
    // While identity is set, the chain is bypassed and points pass straight through, so the tests
    // that need the axes clear it.
    data.identity = false;
    data.strAxis = "X,Y,Z,A,C";
    data.axis[ZqGModelData::axisA].offset = ZqFrame(0, 0, 100);
    // The last of the six numbers is the frame's c, a turn about X. Axis C below has its 1 in a,
    // the turn about Z.
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    data.axis[ZqGModelData::axisA].rotary = true;
    data.axis[ZqGModelData::axisC].offset = ZqFrame(5, -5, 0, 0, 0, 0);
    data.axis[ZqGModelData::axisC].direction = ZqFrame(0, 0, 0, 1, 0, 0);
    data.axis[ZqGModelData::axisC].rotary = true;
    return data;
}

// The frame of a point through a model of the given list with A turning
// about X, in the given workpiece origin.
ZqFrame frameThrough(const QString &list, const ZqFrame &offsetFrame, const ZqGPoint &point)
{
    // A gets a direction but not the rotary flag; the direction alone makes it turn. If the list
    // does not name A, the direction has no effect and the point's angle is ignored.
    ZqGModelData data;
    data.identity = false;
    data.strAxis = list;
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    data.offsetFrame = offsetFrame;
    ZqGModel model;
    model.setData(data);
    return model.getFrame(point);
}

// QVERIFY2 returns from this helper only. After a mismatch the test counts as failed, but the
// caller carries on with its next line.
void checkFrame(const ZqFrame &f, double x, double y, double z, double a, double b, double c)
{
    const double got[] = {f.x, f.y, f.z, f.a, f.b, f.c};
    const double want[] = {x, y, z, a, b, c};
    for (int i = 0; i < 6; ++i)
        QVERIFY2(std::abs(got[i] - want[i]) < 1e-9,
                 qPrintable(QString("%1 is %2, not %3").arg(i).arg(got[i]).arg(want[i])));
}
}

class tst_ZqGModel : public QObject
{
    Q_OBJECT
private slots:
    void newModelPassesPointsThrough();
    void chain_data();
    void chain();
    void keepsPositionPrecision_data();
    void keepsPositionPrecision();
    void quarterTurnAboutY_data();
    void quarterTurnAboutY();
    void listIsTakenLiterally_data();
    void listIsTakenLiterally();
    void rotaryAnglesReduced_data();
    void rotaryAnglesReduced();
    void endlessEndAngle_data();
    void endlessEndAngle();
    void endlessOnlyWhenRotary();
    void xmlRoundTrip();
    void xmlKeepsWhatIsAbsentOrBad();
    void axisFromString();
    void setDataQueued();
};

void tst_ZqGModel::newModelPassesPointsThrough()
{
    ZqGModel model;
    // The angles are handed over by name and unreduced: A 400 becomes the frame's a of 400.
    // Through a chain, A turning about X would show up in c. The axis positions are not recorded
    // either, as the next check shows.
    checkFrame(model.getFrame(pt(1, 2, 3, 400, 5, 6)), 1, 2, 3, 400, 5, 6);
    QCOMPARE(model.getData().axis[0].pos, 0.0);
    QCOMPARE(model.getStrAxis(), QString("X,Y,Z"));
    QVERIFY(model.getGPoint(ZqFrame(1, 2, 3)).isNull());
}

void tst_ZqGModel::chain_data()
{
    QTest::addColumn<ZqGPoint>("point");
    QTest::addColumn<ZqFrame>("offsetFrame");
    QTest::newRow("home") << pt(0, 0, 0) << ZqFrame();
    QTest::newRow("linear only") << pt(10, 20, 30) << ZqFrame();
    QTest::newRow("A quarter turn") << pt(1, 10, 0, 90) << ZqFrame();
    QTest::newRow("A and C") << pt(12.5, -4, 7, 30, 0, 45) << ZqFrame();
    QTest::newRow("A and C, workpiece offset") << pt(12.5, -4, 7, 30, 0, 45) << ZqFrame(100, 50, -20);
    QTest::newRow("A negative, C past a turn") << pt(-3, 8, 60, -75, 0, 400) << ZqFrame(-10, 0, 5);
}

void tst_ZqGModel::chain()
{
    QFETCH(ZqGPoint, point);
    QFETCH(ZqFrame, offsetFrame);
    ZqGModel model;
    model.setData(tiltingTable());
    // The data carries an offsetFrame of its own, so the row's origin is set after it.
    model.setOffsetFrame(offsetFrame);
    const ZqFrame f = model.getFrame(point);

    // The expected angle is reduced to within half a turn, as the model does: 400 / 360 rounds to
    // 1, which leaves 40.
    const double c = point.c - 360 * std::round(point.c / 360);
    const Rigid f0 = frame(offsetFrame.x, offsetFrame.y, offsetFrame.z, 0, 0, 0);
    const Rigid linear = frame(point.x, point.y, point.z, 0, 0, 0);
    // The offset stands to the right of the turn, so it is applied first and swings with the axis.
    const Rigid axisA = frame(0, 0, 0, 0, 0, point.a) * frame(0, 0, 100, 0, 0, 0);
    const Rigid axisC = frame(0, 0, 0, c, 0, 0) * frame(5, -5, 0, 0, 0, 0);
    // An axis later in the list stands further left: the linear move acts first, then A, then C.
    // The origin is taken off before the chain and added back after it, so turns happen about the
    // workpiece origin.
    const Rigid expected = f0 * axisC * axisA * linear * inverse(f0);
    QVERIFY(equals(f.toM(FRAME_ZYX), expected.r, expected.t[0], expected.t[1], expected.t[2], 1e-9));

    const ZqGModelData after = model.getData();
    // getFrame leaves the positions it used in the model's data, with C already reduced.
    QCOMPARE(after.axis[ZqGModelData::axisX].pos, point.x);
    QCOMPARE(after.axis[ZqGModelData::axisC].pos, c);
}

void tst_ZqGModel::keepsPositionPrecision_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<ZqFrame>("offsetFrame");
    QTest::addColumn<ZqFrame>("expected");
    // point 2345.68, 1234.567, -987.654321, a 90: a step is about a micrometre
    QTest::newRow("translations") << "X,Y,Z" << ZqFrame() << ZqFrame(2345.68, 1234.567, -987.654321);
    // The origin is subtracted and added back around pure translations, so it cancels out and the
    // result equals that of the row before.
    QTest::newRow("translations, workpiece offset")
        << "X,Y,Z" << ZqFrame(1500.125, -750.5, 20) << ZqFrame(2345.68, 1234.567, -987.654321);
    // Relative to the origin, Y is 1034.567 and Z is -1287.654321. The quarter turn makes them
    // 1287.654321 and 1034.567, and adding 200 and 300 gives the expected pair.
    QTest::newRow("quarter turn about X, workpiece offset")
        << "X,Y,Z,A" << ZqFrame(100, 200, 300) << ZqFrame(2345.68, 1487.654321, 1334.567, 0, 0, 90);
}

// The chain is evaluated in double precision: far from the origin a single-
// precision chain moves X by 5.5e-5, a fair part of a step.
void tst_ZqGModel::keepsPositionPrecision()
{
    QFETCH(QString, list);
    QFETCH(ZqFrame, offsetFrame);
    QFETCH(ZqFrame, expected);
    const ZqFrame f = frameThrough(list, offsetFrame, pt(2345.68, 1234.567, -987.654321, 90));
    checkFrame(f, expected.x, expected.y, expected.z, expected.a, expected.b, expected.c);
}

void tst_ZqGModel::quarterTurnAboutY_data()
{
    QTest::addColumn<double>("b");
    QTest::newRow("+90") << 90.0;
    QTest::newRow("-90") << -90.0;
}

// The frame's a and c are not separable there: a is 0 and c takes both.
void tst_ZqGModel::quarterTurnAboutY()
{
    QFETCH(double, b);
    ZqGModelData data;
    data.identity = false;
    data.strAxis = "A,B";
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    data.axis[ZqGModelData::axisB].direction = ZqFrame(0, 0, 0, 0, 1, 0);
    ZqGModel model;
    model.setData(data);
    const ZqFrame f = model.getFrame(pt(0, 0, 0, 30, b));
    // Comparing with 0.0 in QCOMPARE leaves no tolerance, so a must be exactly 0 and not merely
    // small.
    QCOMPARE(f.a, 0.0);
    QCOMPARE(f.b, b);
    // The row's 30 is checked through the whole matrix, since c alone has to carry it for +90 and
    // -90 alike.
    QVERIFY(equals(f.toM(FRAME_ZYX), rot('Y', b) * rot('X', 30), 0, 0, 0));
}

void tst_ZqGModel::listIsTakenLiterally_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<ZqFrame>("expected");
    // point 10, 20, 30, a 90 and the workpiece origin at 7, -3, 11
    QTest::newRow("defaults") << "X,Y,Z" << ZqFrame(10, 20, 30);
    // With nothing chained the result is the zero frame, not the point itself as in a new model.
    QTest::newRow("lower case chains nothing") << "x,y,z" << ZqFrame();
    // Parts are not trimmed: " Y" and "Z " match no letter and drop out like the empty part, so X
    // alone moves.
    QTest::newRow("blanks and empty parts skipped") << "X, Y,,Z " << ZqFrame(10, 0, 0);
    QTest::newRow("letter twice applied twice") << "X,X" << ZqFrame(20, 0, 0);
    // Taking off the origin (7, -3, 11) and adding Y 20 gives (-7, 23, -11). The quarter turn
    // about X makes it (-7, 11, 23), and adding the origin gives (0, 8, 34).
    QTest::newRow("A about X after Y, turned about the origin") << "Y,A" << ZqFrame(0, 8, 34, 0, 0, 90);
}

void tst_ZqGModel::listIsTakenLiterally()
{
    QFETCH(QString, list);
    QFETCH(ZqFrame, expected);
    const ZqFrame f = frameThrough(list, ZqFrame(7, -3, 11, 0, 0, 0), pt(10, 20, 30, 90));
    checkFrame(f, expected.x, expected.y, expected.z, expected.a, expected.b, expected.c);
}

void tst_ZqGModel::rotaryAnglesReduced_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("used");
    QTest::newRow("90") << 90.0 << 90.0;
    QTest::newRow("450 is 90") << 450.0 << 90.0;
    // Half a turn changes sign because 180 / 360 = 0.5 rounds away from zero to 1, and 180 - 360
    // is -180. In the same way -180 becomes 180.
    QTest::newRow("180 is -180") << 180.0 << -180.0;
    QTest::newRow("-180 is 180") << -180.0 << 180.0;
    QTest::newRow("-270 is 90") << -270.0 << 90.0;
}

void tst_ZqGModel::rotaryAnglesReduced()
{
    QFETCH(double, a);
    QFETCH(double, used);
    ZqGModelData data;
    data.identity = false;
    data.strAxis = "X,Y,Z,A";
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    data.axis[ZqGModelData::axisA].rotary = true;
    ZqGModel model;
    model.setData(data);
    const ZqFrame f = model.getFrame(pt(0, 0, 0, a, 370, -370));
    QCOMPARE(model.getData().axis[ZqGModelData::axisA].pos, used);
    // B and C are not in the list, yet their positions are recorded and reduced too: 370 to 10 and
    // -370 to -10.
    QCOMPARE(model.getData().axis[ZqGModelData::axisB].pos, 10.0);
    QCOMPARE(model.getData().axis[ZqGModelData::axisC].pos, -10.0);
    // At half a turn, 180 and -180 describe the same rotation, so the sign of the frame's c is not
    // checked there.
    if (std::abs(used) != 180.0)
        QVERIFY(std::abs(f.c - used) < 1e-9);
}

void tst_ZqGModel::endlessEndAngle_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("end");
    // The end is the current angle plus the shorter way to the target. From 370 to 10 the
    // difference of -360 reduces to 0, so the axis stays at 370; from -350 to 5 the 355 becomes -5
    // and the end is -355.
    QTest::newRow("370 to 350") << 370.0 << 350.0 << 350.0;
    QTest::newRow("370 to 10") << 370.0 << 10.0 << 370.0;
    QTest::newRow("10 to -350") << 10.0 << -350.0 << 10.0;
    QTest::newRow("0 to 730") << 0.0 << 730.0 << 10.0;
    // Unlike the positions in rotaryAnglesReduced, a difference of exactly half a turn keeps its
    // sign, so the commanded direction is kept.
    QTest::newRow("0 to 180: half turn kept") << 0.0 << 180.0 << 180.0;
    QTest::newRow("0 to -180: half turn kept") << 0.0 << -180.0 << -180.0;
    QTest::newRow("-350 to 5") << -350.0 << 5.0 << -355.0;
    QTest::newRow("720 to 359") << 720.0 << 359.0 << 719.0;
    QTest::newRow("-719 to 0") << -719.0 << 0.0 << -720.0;
}

void tst_ZqGModel::endlessEndAngle()
{
    QFETCH(double, current);
    QFETCH(double, target);
    QFETCH(double, end);
    ZqGModelData data;
    for (int i : {ZqGModelData::axisA, ZqGModelData::axisB, ZqGModelData::axisC}) {
        data.axis[i].rotary = true;
        // B is rotary but not endless and serves as the control: its target must come out
        // unchanged.
        data.axis[i].endless = i != ZqGModelData::axisB;
    }
    ZqGModel model;
    model.setData(data);
    const ZqGPoint from(1, 2, 3, current, current, current, 4, 5, 6);
    ZqGPoint to(7, 8, 9, target, target, target, 10, 11, 12);
    model.addRotaryPosition(from, to);
    QVERIFY2(std::abs(to.a - end) < 1e-9, qPrintable(QString::number(to.a, 'g', 17)));
    QVERIFY2(std::abs(to.c - end) < 1e-9, qPrintable(QString::number(to.c, 'g', 17)));
    QCOMPARE(to.b, target);
    // The sums 7 + 8 + 9 and 10 + 11 + 12 show that the linear axes of the target are left alone.
    QCOMPARE(to.to3D().x + to.to3D().y + to.to3D().z, 24.0);
    QCOMPARE(to.u + to.v + to.w, 33.0);
}

void tst_ZqGModel::endlessOnlyWhenRotary()
{
    ZqGModelData data;
    // The endless flag is set without rotary, and that is not enough: 730 stays 730 instead of
    // becoming 10.
    data.axis[ZqGModelData::axisA].endless = true;
    ZqGModel model;
    model.setData(data);
    ZqGPoint to = pt(0, 0, 0, 730);
    model.addRotaryPosition(pt(0, 0, 0, 0), to);
    QCOMPARE(to.a, 730.0);
}

void tst_ZqGModel::xmlRoundTrip()
{
    ZqGModel model;
    ZqGModelData data = tiltingTable();
    // These values force exponents into the text, so reading must accept forms such as 1e-05 and
    // 1e+06.
    data.axis[ZqGModelData::axisB].offset = ZqFrame(0.5, 1e-5, 1e6, 10, 20, 30);
    data.axis[ZqGModelData::axisC].offset = ZqFrame(123.4567, -0.0012345, 250.000001, 0, 0, 0);
    model.setData(data);
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement("GModel");
    model.writeXMLData(writer);
    writer.writeEndElement();
    // An axis is stored as two frames joined by a semicolon, the offset first and then the
    // direction.
    QVERIFY(text.startsWith("<GModel list=\"X,Y,Z,A,C\" axisX=\"X 0,Y 0,Z 0,A 0,B 0,C 0;X 1,Y 0,Z 0,A 0,B 0,C 0\""));
    QVERIFY(text.contains(" axisB=\"X 0.5,Y 1e-05,Z 1e+06,A 10,B 20,C 30;X 0,Y 0,Z 0,A 0,B 0,C 0\""));

    QXmlStreamReader reader(text);
    // The reader has to stand on the start element before readXMLData is called, since the values
    // are attributes of that element.
    reader.readNextStartElement();
    ZqGModel back;
    back.readXMLData(reader);
    const ZqGModelData got = back.getData();
    QCOMPARE(got.strAxis, data.strAxis);
    for (int i = 0; i < ZqGModelData::axisCount; ++i)
        QCOMPARE(got.axis[i].toString(), data.axis[i].toString());
    // A measured offset comes back to the last digit, not rounded to six.
    QCOMPARE(got.axis[ZqGModelData::axisC].offset.x, 123.4567);
    QCOMPARE(got.axis[ZqGModelData::axisC].offset.z, 250.000001);
    QVERIFY(!got.axis[ZqGModelData::axisA].rotary);  // flags are not stored
}

void tst_ZqGModel::xmlKeepsWhatIsAbsentOrBad()
{
    ZqGModel model;
    model.setStrAxis("X,Y,Z,A");
    // Empty attributes count as absent and keep what the model has. The offset of axisB has three
    // numbers only, and its angles become 0.
    QXmlStreamReader reader(QStringLiteral(
        "<GModel list=\"\" axisZ=\"\" axisB=\"X 0,Y 0,Z 9;X 0,Y 0,Z 0,A 0,B 1,C 0\"/>"));
    reader.readNextStartElement();
    model.readXMLData(reader);
    QCOMPARE(reader.errorString(), QString());
    const ZqGModelData defaults;
    ZqGModelData got = model.getData();
    QCOMPARE(got.strAxis, QString("X,Y,Z,A"));
    for (int i : {ZqGModelData::axisX, ZqGModelData::axisY, ZqGModelData::axisZ, ZqGModelData::axisA})
        QCOMPARE(got.axis[i].toString(), defaults.axis[i].toString());
    QCOMPARE(got.axis[ZqGModelData::axisB].toString(),
             QString("X 0,Y 0,Z 9,A 0,B 0,C 0;X 0,Y 0,Z 0,A 0,B 1,C 0"));

    // An axis that is not two frames damages the file: nothing of the
    // element is taken, the good axis and the list included.
    const struct { const char *axis, *why; } bad[] = {
        {"X 1,Y 2;X 0,Y 0,Z 0,A 0,B 0,C 1", "not 3 or 6 numbers with their axis letters"},
        {"X 0,Y 0,Z 0,A 0,B 0,C 0", "not two frames joined by \";\""},
        {"X 0,Y 0,Z q;X 0,Y 0,Z 0,A 0,B 0,C 1", "\"Z q\" is not a finite number"},
    };
    for (const auto &b : bad) {
        // axisC is well formed and differs from the default, so finding the default afterwards
        // shows that the good part was dropped as well. The same model is used for every entry, so
        // no earlier damage may leave a trace.
        QXmlStreamReader damaged(QStringLiteral("<GModel list=\"X,Y\" axisA=\"%1\""
                                                " axisC=\"X 0,Y 0,Z 9;X 0,Y 0,Z 0,A 0,B 1,C 0\"/>")
                                     .arg(QLatin1String(b.axis)));
        damaged.readNextStartElement();
        model.readXMLData(damaged);
        QCOMPARE(damaged.errorString(), QString("the value \"%1\" of axisA is %2").arg(b.axis, b.why));
        got = model.getData();
        QCOMPARE(got.strAxis, QString("X,Y,Z,A"));
        QCOMPARE(got.axis[ZqGModelData::axisC].toString(), defaults.axis[ZqGModelData::axisC].toString());
    }
}

void tst_ZqGModel::axisFromString()
{
    SAxisGModel axis;
    axis.fromString("X 1,Y 2,Z 3;X 0,Y 0,Z 0,A 0,B 0,C 1");
    QCOMPARE(axis.toString(), QString("X 1,Y 2,Z 3,A 0,B 0,C 0;X 0,Y 0,Z 0,A 0,B 0,C 1"));
    // Exactly two readable frames are needed. The three bad texts each contain a readable part,
    // and none of it may reach the axis.
    axis.fromString("X 5,Y 5,Z 5");  // one part
    axis.fromString("X 5,Y 5,Z 5;X 1,Y 1,Z 1;X 2,Y 2,Z 2");  // three parts
    axis.fromString("X 5;X 1,Y 1,Z 1");  // bad offset
    QCOMPARE(axis.toString(), QString("X 1,Y 2,Z 3,A 0,B 0,C 0;X 0,Y 0,Z 0,A 0,B 0,C 1"));
}

void tst_ZqGModel::setDataQueued()
{
    ZqGModel model;
    ZqGModelData data = tiltingTable();
    // A queued call by name works only if ZqGModelData is known to Qt's meta-type system, because
    // the argument is copied into the event.
    QVERIFY(QMetaObject::invokeMethod(&model, "setData", Qt::QueuedConnection,
                                      Q_ARG(ZqGModelData, data)));
    // The call is delivered once the event loop runs, and QTRY_COMPARE runs it while polling; a
    // plain QCOMPARE would still see the default list.
    QTRY_COMPARE(model.getStrAxis(), QString("X,Y,Z,A,C"));
    QVERIFY(!model.getData().identity);
}

QTEST_GUILESS_MAIN(tst_ZqGModel)
#include "tst_zqgmodel.moc"

/*
 * Tests the height map panel in both directions: its controls write to the map, and changes of the
 * map show in the controls. Controls are looked up by object name, so renaming one in the form
 * breaks the test that uses it. File dialogs are answered by a watcher that has to be armed before
 * the click that opens them, because the checks follow that click directly.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "whenopen.h"
#include "zqheightmap.h"
#include "zqheightmapwidget.h"

namespace {

// Makes a map complete enough to be switched on: grid, both corner points and a value in each
// element. The value i + j tells neighbours apart, for example (2, 1) holds 3.
void fill(ZqHeightMap &m, int nx, int ny)
{
    m.create(nx, ny);
    m.setP0(0, 0);
    m.setP1(10, 10);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            m.setValue(i, j, i + j);
}

// Answers the next file dialog once it is open, while `context` lives: a
// name, typed into its name field, accepts it; an empty one cancels it.
void answerFileDialog(QObject *context, const QString &name)
{
    whenOpen<QFileDialog>(context, [name](QFileDialog *dialog) {
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // Qt's own dialog gives its name field this object name; a native dialog has no such
        // child, which is why initTestCase turns those off.
        if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            field->setText(name);
        // QFileDialog::accept is protected, so the slot is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

class tst_ZqHeightMapWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The panel's own dialogs, not the desktop's, so a test can answer them.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void enableBoxFollowsTheMap()
    {
        ZqHeightMap m;
        ZqHeightMapWidget w(&m);
        auto *enable = w.findChild<QCheckBox *>("cbEnable");
        auto *load = w.findChild<QPushButton *>("pbLoad");
        QVERIFY(!enable->isEnabled());
        m.create(2, 2);
        m.setP0(0, 0);
        m.setP1(10, 10);
        // Size and corner points are not enough: the elements have no values yet, so the box stays
        // greyed.
        QVERIFY(!enable->isEnabled());
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                m.setValue(i, j, 1);
        QVERIFY(enable->isEnabled());

        enable->setChecked(true);
        QVERIFY(m.isEnable());
        // While the map is switched on, loading another one is locked; switching it off frees the
        // button again.
        QVERIFY(!load->isEnabled());
        enable->setChecked(false);
        QVERIFY(!m.isEnable());
        QVERIFY(load->isEnabled());
        // Now the other direction: the map is changed directly and the box has to follow.
        m.setEnable(true);
        QVERIFY(enable->isChecked());

        // A script's report queued from its thread lands after the operator
        // switched the map on: the box, which writes back what it shows,
        // keeps the map's own state.
        emit m.changedEnable(false);
        QVERIFY(enable->isChecked());
        QVERIFY(m.isEnable());
        QVERIFY(!load->isEnabled());
    }

    void tableEditsReachTheMap()
    {
        ZqHeightMap m;
        fill(m, 3, 2);
        ZqHeightMapWidget w(&m);
        auto *table = w.findChild<QTableView *>("tableView");
        QAbstractItemModel *model = table->model();
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->rowCount(), 2);
        QSignalSpy repaint(model, &QAbstractItemModel::dataChanged);
        QVERIFY(model->setData(model->index(0, 2), "1,25"));
        QCOMPARE(m.getValueGrid(2, 1), 1.25);
        // One edit gives exactly one dataChanged, for the edited cell, so the view repaints it
        // without a reset.
        QCOMPARE(repaint.size(), 1);
        QCOMPARE(repaint[0][0].toModelIndex(), model->index(0, 2));
        QCOMPARE(model->data(model->index(0, 2)).toString(), QString("1.25"));
    }

    void stepSetsBothAxes_data()
    {
        QTest::addColumn<double>("stepX");
        QTest::addColumn<double>("stepY");
        QTest::addColumn<double>("opened");
        QTest::newRow("default step") << 5.0 << 5.0 << 5.0;
        // The box cannot show 1.0 and raises it to its minimum, 2.0; that correction is written
        // back to both axes, replacing the Y step of 3.0 as well.
        QTest::newRow("below the box range") << 1.0 << 3.0 << 2.0;
    }
    void stepSetsBothAxes()
    {
        QFETCH(double, stepX);
        QFETCH(double, stepY);
        QFETCH(double, opened);
        ZqHeightMap m;
        m.setInterpX(stepX);
        m.setInterpY(stepY);
        ZqHeightMapWidget w(&m);
        QCOMPARE(m.getInterpX(), opened);
        // A step of 5 fits the box and causes no correction, so Y keeps its own step; otherwise Y
        // gets the corrected X step.
        QCOMPARE(m.getInterpY(), stepX == 5 ? stepY : opened);
        auto *step = w.findChild<QDoubleSpinBox *>("sbStepInter");
        step->setValue(7.5);
        QCOMPARE(m.getInterpX(), 7.5);
        QCOMPARE(m.getInterpY(), 7.5);
        // Above the range the box stops at its maximum, so 500 reaches the map as 100.
        step->setValue(500);
        QCOMPARE(m.getInterpX(), 100.0);
    }

    void typeAndDrawingFlags()
    {
        ZqHeightMap m;
        ZqHeightMapWidget w(&m);
        auto *type = w.findChild<QComboBox *>("cbType");
        QCOMPARE(type->count(), 2);
        // Compared letter for letter with the entry the panel shows, so the spelling here must
        // match it.
        QCOMPARE(type->itemText(1), QString("Bilenear(V)"));
        // Index 1 is chosen first so that going back to 0 is a real change; a combo box emits
        // nothing when its current index is set again.
        type->setCurrentIndex(1);
        QCOMPARE(m.getTypeInterpoliation(), ZqHeightMap::bilinear);
        type->setCurrentIndex(0);
        QCOMPARE(m.getTypeInterpoliation(), ZqHeightMap::bicubic);
        w.findChild<QCheckBox *>("cbShow")->setChecked(true);
        w.findChild<QCheckBox *>("cbShowGrid")->setChecked(true);
        QVERIFY(m.isShow());
        QVERIFY(m.isShowGrid());
    }

    void saveAndLoadThroughTheDialogs()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("hmap.xml");
        ZqHeightMap source;
        fill(source, 3, 3);
        ZqHeightMapWidget from(&source);
        // An empty name cancels the dialog: the first click on save must leave no file, and the
        // first click on load below must leave the map empty.
        answerFileDialog(&from, QString());
        QTest::mouseClick(from.findChild<QPushButton *>("pbSave"), Qt::LeftButton);
        QVERIFY(!QFile::exists(name));
        answerFileDialog(&from, name);
        QTest::mouseClick(from.findChild<QPushButton *>("pbSave"), Qt::LeftButton);
        QVERIFY(QFile::exists(name));

        ZqHeightMap target;
        ZqHeightMapWidget to(&target);
        answerFileDialog(&to, QString());
        QTest::mouseClick(to.findChild<QPushButton *>("pbLoad"), Qt::LeftButton);
        QCOMPARE(target.countX(), 0);
        answerFileDialog(&to, name);
        QTest::mouseClick(to.findChild<QPushButton *>("pbLoad"), Qt::LeftButton);
        QCOMPARE(target.countX(), 3);
        // The value that fill gave this element, 2 + 1, has survived the file.
        QCOMPARE(target.getValueGrid(2, 1), 3.0);
        QCOMPARE(to.findChild<QTableView *>("tableView")->model()->rowCount(), 3);
        // The file brings corner points and values along with the grid, so the loaded map can be
        // switched on at once.
        QVERIFY(to.findChild<QCheckBox *>("cbEnable")->isEnabled());
    }
};

QTEST_MAIN(tst_ZqHeightMapWidget)
#include "tst_zqheightmapwidget.moc"

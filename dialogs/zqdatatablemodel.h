#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>

#include <functional>

class ZqData;
class ZqDataList;

// One row per record of a keyed table (ascending keys) or of a record list
// (list order), one column per key of a column list set at run time. The
// column "index" holds a keyed record's own key; the pseudo-column "all"
// lists every field that has no column of its own. The backing table
// belongs to the caller and is read on every request.
class ZqDataTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    ZqDataTableModel(ZqData *data, QObject *parent = nullptr);
    ZqDataTableModel(ZqDataList *list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Record lists only: `count` empty records at `row`, or the `count`
    // records from `row`; false for a keyed table or a range outside.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Comma-separated keys; blanks and empty parts are dropped, an empty
    // text selects the default columns.
    Q_INVOKABLE virtual void setHeaders(const QString &text);
    QStringList getHeaders() const { return headers; }
    // The column's key, empty outside.
    QString headerKey(int column) const { return headers.value(column); }

    Q_INVOKABLE void setScaleFont(double scale);
    Q_INVOKABLE double getScaleFont() const { return scaleFont; }
    void setDefDecimals(int count);
    int getDefDecimals() const { return defDecimals; }
    void setDecimals(const QString &key, int count);

    // A row changed in the backing table; below 0, any number of rows.
    void updateElement(int row);

    // The keyed table's key of a row, -1 outside or for a record list.
    virtual int keyAt(int row) const;
    // Every key the records use, the listed columns first: what the column
    // chooser offers.
    QStringList allKeys() const;

    // Keys whose edit value is a number: an entry that is no finite number
    // is refused (refusedEntry), an empty one clears the cell.
    QStringList numKeys;

    static const QString indexKey;
    static const QString allKey;

signals:
    // An edit refused, named by its column and row, for the operator.
    void refusedEntry(const QString &why);

protected:
    // The edited text as stored: "2,5" is the number 2.5, "abc" stays text.
    static QVariant editedValue(const QVariant &value);
    QVariant rawValue(int row, const QString &key) const;
    bool isCell(const QModelIndex &index) const;
    // Announces every cell and row header as changed.
    void allChanged();

private:
    void setDefaultHeaders(const QStringList &defaults);
    QString allText(int row) const;
    QVariantMap record(int row) const;
    int decimalsOf(const QString &key) const;
    void changeLayout(const std::function<void()> &change);

    QStringList headers;
    QStringList defHeaders;
    ZqData *tableData = nullptr;
    ZqDataList *tableList = nullptr;
    double scaleFont = 1.0;
    int defDecimals = 3;
    QMap<QString, int> decimals;
};

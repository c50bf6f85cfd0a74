#pragma once
// The list models of the window state. Each stays the same object for the
// whole run and is updated in place: rows that changed get dataChanged, rows
// are only inserted or removed at the end, so views keep their delegates (and
// the focus inside them) when the controller refreshes a list.
#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace morvanta {

class RowListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY count_changed)
public:
  using QAbstractListModel::QAbstractListModel;
  int count() const { return rowCount(); }

signals:
  void count_changed();

protected:
  template <class Row>
  void assign_in_place(std::vector<Row>& rows, std::vector<Row> next);
};

template <class Row>
void RowListModel::assign_in_place(std::vector<Row>& rows, std::vector<Row> next) {
  const int old_count = static_cast<int>(rows.size());
  const int new_count = static_cast<int>(next.size());
  const int common = std::min(old_count, new_count);
  int first_changed = -1;
  int last_changed = -1;
  for (int i = 0; i < common; ++i) {
    if (rows[i] == next[i]) continue;
    rows[i] = std::move(next[i]);
    if (first_changed < 0) first_changed = i;
    last_changed = i;
  }
  if (first_changed >= 0) emit dataChanged(index(first_changed), index(last_changed));
  if (new_count > old_count) {
    beginInsertRows(QModelIndex(), old_count, new_count - 1);
    for (int i = old_count; i < new_count; ++i) rows.push_back(std::move(next[i]));
    endInsertRows();
  } else if (new_count < old_count) {
    beginRemoveRows(QModelIndex(), new_count, old_count - 1);
    rows.resize(new_count);
    endRemoveRows();
  }
  if (new_count != old_count) emit count_changed();
}

// A DLC pack as the DLC page lists it.
struct DlcPackItem {
  QString detail;
  QString name;
  bool operator==(const DlcPackItem&) const = default;
};

class DlcPackListModel : public RowListModel {
  Q_OBJECT
  QML_ANONYMOUS
public:
  enum Role { DetailRole = Qt::UserRole + 1, NameRole };
  using RowListModel::RowListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<DlcPackItem>& rows() const { return rows_; }
  void set_rows(std::vector<DlcPackItem> rows) { assign_in_place(rows_, std::move(rows)); }
  // Rows as maps with "detail" and "name", for page tests and screenshots.
  Q_INVOKABLE void assign(const QVariantList& rows);

private:
  std::vector<DlcPackItem> rows_;
};

// One row of the Settings page.
struct SettingRowItem {
  QString description;
  QString label;
  QStringList options;
  int current_index = 0;
  bool operator==(const SettingRowItem&) const = default;
};

class SettingRowListModel : public RowListModel {
  Q_OBJECT
  QML_ANONYMOUS
public:
  enum Role { DescriptionRole = Qt::UserRole + 1, LabelRole, OptionsRole, CurrentIndexRole };
  using RowListModel::RowListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<SettingRowItem>& rows() const { return rows_; }
  void set_rows(std::vector<SettingRowItem> rows) { assign_in_place(rows_, std::move(rows)); }
  // Rows as maps with "description", "label", "options" and "current_index".
  Q_INVOKABLE void assign(const QVariantList& rows);

private:
  std::vector<SettingRowItem> rows_;
};

// One block of the release notes: Markdown for the view's styled text, its
// font size and whether it is preformatted code.
struct NotesBlock {
  QString text;
  int size = 13;
  bool code = false;
  bool operator==(const NotesBlock&) const = default;
};

class NotesBlockListModel : public RowListModel {
  Q_OBJECT
  QML_ANONYMOUS
public:
  enum Role { TextRole = Qt::UserRole + 1, SizeRole, CodeRole };
  using RowListModel::RowListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<NotesBlock>& rows() const { return rows_; }
  void set_rows(std::vector<NotesBlock> rows) { assign_in_place(rows_, std::move(rows)); }
  // Rows as maps with "text", "size" and "code".
  Q_INVOKABLE void assign(const QVariantList& rows);

private:
  std::vector<NotesBlock> rows_;
};

}  // namespace morvanta

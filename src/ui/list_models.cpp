/*
 * Answers a view's queries for three flat lists and fills those lists from QML values. A query for
 * data goes through row_at and then picks a field by role, with an empty QVariant for a bad index
 * or an unknown role. In the other direction, assign reads maps whose keys match the role names,
 * builds a complete new vector and passes it to set_rows, which notifies the views of the
 * differences.
 */
#include "ui/list_models.h"

#include <QVariantMap>

namespace morvanta {

namespace {
// Null for an index that is invalid, has a parent or lies outside the rows: with 3 rows, row 2 is
// the last and row 3 gives null. The pointer holds only until the vector changes.
template <class Row>
const Row* row_at(const std::vector<Row>& rows, const QModelIndex& index) {
  if (!index.isValid() || index.parent().isValid() || index.row() < 0 ||
      index.row() >= static_cast<int>(rows.size()))
    return nullptr;
  return &rows[static_cast<std::size_t>(index.row())];
}
}  // namespace

// Zero under a valid parent, since the rows of a flat list have no children.
int DlcPackListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DlcPackListModel::data(const QModelIndex& index, int role) const {
  const DlcPackItem* row = row_at(rows_, index);
  if (!row) return {};
  switch (role) {
    case DetailRole: return row->detail;
    case NameRole:
    case Qt::DisplayRole: return row->name;
    default: return {};
  }
}

QHash<int, QByteArray> DlcPackListModel::roleNames() const {
  return {{DetailRole, "detail"}, {NameRole, "name"}};
}

void DlcPackListModel::assign(const QVariantList& rows) {
  std::vector<DlcPackItem> next;
  for (const QVariant& value : rows) {
    const QVariantMap map = value.toMap();
    // Filled by position, in the order of DlcPackItem's fields; both are strings, so swapped
    // values would still compile. A missing key leaves an empty string.
    next.push_back({map.value("detail").toString(), map.value("name").toString()});
  }
  set_rows(std::move(next));
}

int SettingRowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SettingRowListModel::data(const QModelIndex& index, int role) const {
  const SettingRowItem* row = row_at(rows_, index);
  if (!row) return {};
  switch (role) {
    case DescriptionRole: return row->description;
    case LabelRole:
    case Qt::DisplayRole: return row->label;
    case OptionsRole: return row->options;
    case CurrentIndexRole: return row->current_index;
    default: return {};
  }
}

QHash<int, QByteArray> SettingRowListModel::roleNames() const {
  return {{DescriptionRole, "description"},
          {LabelRole, "label"},
          {OptionsRole, "options"},
          {CurrentIndexRole, "current_index"}};
}

void SettingRowListModel::assign(const QVariantList& rows) {
  std::vector<SettingRowItem> next;
  for (const QVariant& value : rows) {
    const QVariantMap map = value.toMap();
    // A missing current_index becomes 0, and missing options become an empty list.
    next.push_back({map.value("description").toString(), map.value("label").toString(),
                    map.value("options").toStringList(), map.value("current_index").toInt()});
  }
  set_rows(std::move(next));
}

int NotesBlockListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NotesBlockListModel::data(const QModelIndex& index, int role) const {
  const NotesBlock* row = row_at(rows_, index);
  if (!row) return {};
  switch (role) {
    case TextRole:
    case Qt::DisplayRole: return row->text;
    case SizeRole: return row->size;
    case CodeRole: return row->code;
    default: return {};
  }
}

QHash<int, QByteArray> NotesBlockListModel::roleNames() const {
  return {{TextRole, "text"}, {SizeRole, "size"}, {CodeRole, "code"}};
}

void NotesBlockListModel::assign(const QVariantList& rows) {
  std::vector<NotesBlock> next;
  for (const QVariant& value : rows) {
    const QVariantMap map = value.toMap();
    // Without a size the block gets 13, the same default as in NotesBlock, where toInt alone would
    // give 0.
    next.push_back({map.value("text").toString(), map.contains("size") ? map.value("size").toInt() : 13,
                    map.value("code").toBool()});
  }
  set_rows(std::move(next));
}

}  // namespace morvanta

/*
 * Shows a data package as a sortable, filterable table in which titles, prices and quantities can
 * be edited and rows deleted. Open hands the reading to a pool thread through a shared job, and a
 * timer on the window's thread picks up the result, fills the model and then runs Refresh. The
 * viewer holds the package, the picture counts and the problem texts; the model keeps per-row
 * facts copied from the package, so package and model must change together. An edit goes from the
 * cell through the model to the viewer, which checks it, stores it, tells the model and refreshes.
 * Refresh must follow each change of rows or values, because it rebuilds the problem texts, the
 * filter and the status line.
 */
#include "shell/package_viewer.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <optional>

#include "shell/messages.h"
#include "shell/number_box.h"
#include "shell/qt_child.h"
#include "shell/qt_text.h"
#include "shell/thumbnail_loader.h"
#include "shell/user_dialogs.h"
#include "text/files.h"

namespace kestrune {

using Column = PackageViewer::Column;

const QString kPackageFilter = QStringLiteral("逗号分隔符文件(*.csv)|*.csv");

// The rows of the package as the table shows them; sorting keys under Qt::UserRole.
class PackageTableModel : public QAbstractTableModel {
 public:
  // Listens for decoded thumbnails from the start. The model is the connection's context, so the
  // connection ends with the model and no late arrival reaches a deleted one.
  PackageTableModel(PackageViewer* viewer, ThumbnailLoader* thumbnails)
      : QAbstractTableModel(viewer), viewer_(viewer), thumbnails_(thumbnails) {
    QObject::connect(thumbnails, &ThumbnailLoader::Arrived, this,
                     [this](const QStringList& paths) { PicturesArrived(paths); });
  }

  // Rebuilds the cached rows from the viewer, so the viewer's package and pictures have to be in
  // place before the call. Open calls it on an emptied package to clear the table, TakeLoad on the
  // package just read.
  void Reset() {
    beginResetModel();
    facts_.clear();
    mainPictures_.clear();
    const DataPackage& package = viewer_->Package();
    // Both vectors get one entry per package row, in package order; the rest of the model indexes
    // them by the same row number. A row without a picture entry gets an empty path rather than
    // being skipped, which would shift the rows after it.
    for (std::size_t i = 0; i < package.rows.size(); ++i) {
      facts_.push_back(FactsOf(package, i));
      mainPictures_.push_back(
          i < viewer_->Pictures().size()
              ? QString::fromStdString(NativePath(viewer_->Pictures()[i].mainPicture))
              : QString());
    }
    IndexPictures();
    endResetModel();
  }
  // The cells are drawn from facts_, not from the package, so a changed row has to be worked out
  // again here. The whole row is announced because one edit can alter several cells: a new title
  // also changes the byte count.
  void RowChanged(std::size_t row) {
    facts_[row] = FactsOf(viewer_->Package(), row);
    emit dataChanged(index(static_cast<int>(row), 0),
                     index(static_cast<int>(row), Column::kColumnCount - 1));
  }
  void ProblemsChanged() {
    // With no rows the last index would be row -1, which is not a valid cell to announce.
    if (!facts_.empty())
      emit dataChanged(index(0, Column::kProblems),
                       index(static_cast<int>(facts_.size()) - 1, Column::kProblems));
  }
  // Before the viewer's rows go: rows descending.
  void RemoveRows(const std::vector<std::size_t>& rows) {
    // The selected rows need not be adjacent, so each goes as a removal of its own. Descending
    // order keeps the numbers still to come valid: of rows 5 and 2, removing 5 leaves 2 where it
    // was, while removing 2 first would turn 5 into 4.
    for (const std::size_t row : rows) {
      beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
      facts_.erase(facts_.begin() + static_cast<std::ptrdiff_t>(row));
      mainPictures_.erase(mainPictures_.begin() + static_cast<std::ptrdiff_t>(row));
      endRemoveRows();
    }
    // Rows below a removed one have moved up, so the row numbers kept for each picture are stale.
    // One rebuild after the loop is enough for the whole batch.
    IndexPictures();
  }
  // Takes a row of this model, not of the sorted and filtered view, and does not check its range.
  const RowFacts& Facts(int row) const { return facts_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent) const override {
    // A table has no child rows, so a valid parent has none; the column count follows the same
    // rule.
    return parent.isValid() ? 0 : static_cast<int>(facts_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : Column::kColumnCount;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
      return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column enum, which indexes it directly; a new column needs its name at
    // the matching place.
    static const char* const names[Column::kColumnCount] = {
        "主图", "宝贝名称", "标题字节", "价格", "数量", "SKU数", "图片", "缺图", "问题"};
    return section >= 0 && section < Column::kColumnCount ? QString::fromUtf8(names[section])
                                                          : QVariant();
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Editing needs both an editable column and a row that is whole; Edit refuses a row that is
    // not whole as well, should a value get that far.
    if (index.isValid() && EditFieldOf(index.column()) && Facts(index.row()).whole)
      flags |= Qt::ItemIsEditable;
    return flags;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const RowFacts& facts = facts_[row];
    // Null when the viewer has no picture entry for this row. The picture cells then stay blank
    // instead of claiming 0.
    const RowPictures* pictures =
        row < viewer_->Pictures().size() ? &viewer_->Pictures()[row] : nullptr;
    const bool longTitle = facts.titleBytes > kTitleLimitBytes;
    const bool missing = pictures && pictures->missing > 0;
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return Text(index.column(), row, pictures, role == Qt::EditRole);
      // The filter model sorts by this role, so numbers compare as numbers and not as the text on
      // display.
      case Qt::UserRole:
        return SortKey(index.column(), row, pictures);
      case Qt::DecorationRole:
        if (index.column() == Column::kPicture) return Thumbnail(row);
        if ((index.column() == Column::kTitleBytes && longTitle) ||
            (index.column() == Column::kMissing && missing))
          return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
      case Qt::ForegroundRole:
        if ((index.column() == Column::kTitleBytes && longTitle) ||
            (index.column() == Column::kMissing && missing) ||
            (index.column() == Column::kProblems))
          return QColor(170, 20, 0);
        return {};
      case Qt::ToolTipRole:
        return ToolTip(index.column(), row, facts, pictures);
      case Qt::TextAlignmentRole:
        // A range over the enum: title bytes, price, quantity, SKUs, pictures and missing. Moving
        // a column in the enum can change which ones are aligned right.
        if (index.column() >= Column::kTitleBytes && index.column() <= Column::kMissing)
          return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
      default:
        return {};
    }
  }
  // Emits nothing itself: Edit checks and stores the value, and on success calls RowChanged, which
  // announces the row. A false return leaves the old value in the cell.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const std::optional<PackageEditField> field = EditFieldOf(index.column());
    if (!field) return false;
    return viewer_->Edit(static_cast<std::size_t>(index.row()), *field, value.toString());
  }

  // The one place that says which columns can be edited; flags and setData both ask it, so they
  // cannot disagree.
  static std::optional<PackageEditField> EditFieldOf(int column) {
    switch (column) {
      case Column::kTitle:
        return PackageEditField::kTitle;
      case Column::kPrice:
        return PackageEditField::kPrice;
      case Column::kQuantity:
        return PackageEditField::kQuantity;
      default:
        return std::nullopt;
    }
  }

 private:
  QVariant Text(int column, std::size_t row, const RowPictures* pictures, bool edit) const {
    const RowFacts& facts = facts_[row];
    switch (column) {
      case Column::kPicture:
        return {};
      case Column::kTitle:
        return ToQString(facts.title);
      case Column::kTitleBytes:
        // Marked in words too, not by colour alone.
        return facts.titleBytes > kTitleLimitBytes
                   ? QString::number(facts.titleBytes) + QStringLiteral(" 超长")
                   : QString::number(facts.titleBytes);
      case Column::kPrice:
        return ToQString(facts.price);
      case Column::kQuantity:
        return ToQString(facts.quantity);
      case Column::kSkus:
        return facts.skuCount;
      case Column::kPictures:
        // An empty value, not 0, when the pictures are unknown; SortKey counts the same case as 0
        // so that such rows still have a place in the order.
        return pictures ? QVariant(pictures->total) : QVariant();
      case Column::kMissing:
        return pictures ? QVariant(pictures->missing) : QVariant();
      case Column::kProblems:
        // The problems are worked out by Refresh and held by the viewer, so they are fetched on
        // each call rather than cached in the facts.
        return edit ? QVariant() : viewer_->ProblemsOf(row);
      default:
        return {};
    }
  }
  // Gives numeric columns a number to sort by. As text "10.00" would come before "9.50"; as
  // doubles 9.5 comes before 10. A price or quantity that does not parse becomes 0 and sorts with
  // the zeros. The byte count needs this too, since its text may carry a word after the number.
  QVariant SortKey(int column, std::size_t row, const RowPictures* pictures) const {
    const RowFacts& facts = facts_[row];
    switch (column) {
      case Column::kTitleBytes:
        return static_cast<qulonglong>(facts.titleBytes);
      case Column::kPrice:
        return ToQString(facts.price).toDouble();
      case Column::kQuantity:
        return ToQString(facts.quantity).toLongLong();
      case Column::kSkus:
        return facts.skuCount;
      case Column::kPictures:
        return pictures ? pictures->total : 0;
      // The picture column has no text to sort by, so it orders by the number of missing pictures,
      // like the missing column.
      case Column::kPicture:
      case Column::kMissing:
        return pictures ? pictures->missing : 0;
      default:
        return Text(column, row, pictures, false);
    }
  }
  QVariant ToolTip(int column, std::size_t row, const RowFacts& facts,
                   const RowPictures* pictures) const {
    switch (column) {
      case Column::kPicture:
        if (mainPictures_[row].isEmpty()) return QStringLiteral("没有主图");
        // Tells a picture that could not be decoded from a row that names none; the path is shown
        // so the user can find the file.
        if (thumbnails_->StateOf(mainPictures_[row]) == ThumbnailLoader::State::kFailed)
          return QStringLiteral("主图无法显示：") + mainPictures_[row];
        return mainPictures_[row];
      case Column::kTitle:
        return ToQString(facts.title);
      case Column::kTitleBytes:
        if (facts.titleBytes > kTitleLimitBytes)
          return QStringLiteral("宝贝名称超过%1字节（淘宝的标题上限），请缩短")
              .arg(kTitleLimitBytes);
        return {};
      case Column::kMissing:
        if (pictures && pictures->missing > 0) {
          QStringList names;
          for (const std::string& name : pictures->missingFiles) names << ToQString(name);
          return QStringLiteral("缺少的图片：\n") + names.join(QLatin1Char('\n'));
        }
        return {};
      case Column::kProblems:
        return viewer_->ProblemsOf(row);
      default:
        return {};
    }
  }
  // Called while a cell is painted, so it does not wait for a decode. The first call for a path
  // requests it and returns the file icon; when the loader reports the path, PicturesArrived has
  // the cell painted again, and this call then finds the picture ready or failed.
  QVariant Thumbnail(std::size_t row) const {
    const QString& path = mainPictures_[row];
    if (path.isEmpty()) return {};
    switch (thumbnails_->StateOf(path)) {
      case ThumbnailLoader::State::kReady:
        return thumbnails_->Thumbnail(path);
      case ThumbnailLoader::State::kFailed:
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
      case ThumbnailLoader::State::kNone:
        // Only rows being painted ask: a thousand rows out of sight decode nothing.
        thumbnails_->Request(path);
        break;
      case ThumbnailLoader::State::kQueued:
        break;
    }
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  }
  // Maps each path to all the rows that show it, since several rows may share one main picture and
  // a single arrival must repaint them all. Rows without a picture are left out.
  void IndexPictures() {
    rowsOfPicture_.clear();
    for (std::size_t i = 0; i < mainPictures_.size(); ++i)
      if (!mainPictures_[i].isEmpty())
        rowsOfPicture_[mainPictures_[i]].push_back(static_cast<int>(i));
  }
  void PicturesArrived(const QStringList& paths) {
    for (const QString& path : paths) {
      const auto found = rowsOfPicture_.constFind(path);
      // A picture may arrive after its rows were deleted or another package was opened; there is
      // then no cell to repaint.
      if (found == rowsOfPicture_.cend()) continue;
      for (const int row : *found)
        emit dataChanged(index(row, Column::kPicture), index(row, Column::kPicture));
    }
  }

  PackageViewer* viewer_;
  ThumbnailLoader* thumbnails_;
  // Same length and order as the rows of the viewer's package.
  std::vector<RowFacts> facts_;
  std::vector<QString> mainPictures_;  // native paths, "" for none
  // Derived from mainPictures_; IndexPictures has to run whenever that changes.
  QHash<QString, std::vector<int>> rowsOfPicture_;
};

// The filters above the table: missing pictures only, long titles only, a text in the title or
// the item id.
class PackageRowFilter : public QSortFilterProxyModel {
 public:
  PackageRowFilter(QObject* parent, PackageTableModel* model, const PackageViewer* viewer)
      : QSortFilterProxyModel(parent), model_(model), viewer_(viewer) {
    setSourceModel(model);
    setSortRole(Qt::UserRole);
  }
  // Also called with unchanged filters, by Refresh after an edit, since a new title can change
  // whether its row passes.
  void Set(bool missingOnly, bool longTitlesOnly, const QString& text) {
    missingOnly_ = missingOnly;
    longTitlesOnly_ = longTitlesOnly;
    text_ = text.trimmed();
    invalidateRowsFilter();
  }

 protected:
  // A row must pass each filter that is switched on. The row number is one of the source model,
  // which is also the index into the viewer's pictures.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (parent.isValid()) return false;
    const RowFacts& facts = model_->Facts(row);
    const auto at = static_cast<std::size_t>(row);
    // A row with no picture entry is not known to lack anything, so this filter hides it along
    // with rows whose missing count is 0.
    if (missingOnly_ && (at >= viewer_->Pictures().size() || viewer_->Pictures()[at].missing == 0))
      return false;
    // A title of exactly the limit is not too long; the warning in the table and the count in the
    // status line draw the line at the same place.
    if (longTitlesOnly_ && facts.titleBytes <= kTitleLimitBytes) return false;
    // The title matches in either letter case, the item id only as typed; a hit in one of them is
    // enough.
    if (!text_.isEmpty() && !ToQString(facts.title).contains(text_, Qt::CaseInsensitive) &&
        !ToQString(facts.itemId).contains(text_))
      return false;
    return true;
  }

 private:
  PackageTableModel* model_;
  const PackageViewer* viewer_;
  bool missingOnly_ = false;
  bool longTitlesOnly_ = false;
  QString text_;
};

namespace {

// Price and quantity are typed into boxes that refuse what they cannot take, as the settings
// page's number boxes do; the whole value is checked again when it is put in (Edit).
class EditDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // The base class picks the editor by the type of the value under Qt::EditRole. The editable
    // columns give strings, for which it makes a line edit; another kind of editor is returned as
    // it is.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = qobject_cast<QLineEdit*>(editor);
    if (!box) return editor;
    box->setObjectName(QStringLiteral("packageCellEditor"));
    // The index belongs to the filter model, which sorts and hides rows but keeps the columns, so
    // the column can be compared directly. A price has up to 8 digits and up to 2 decimals: 12.5
    // fits, a third decimal is refused, and 0 may be typed on the way to 0.5 but is not acceptable
    // by itself. A quantity runs from 0 to 999999 without leading zeros, so 05 is refused.
    if (index.column() == Column::kPrice)
      LimitNumberBox(box, QStringLiteral("[0-9]{1,8}(\\.[0-9]{1,2})?"), true,
                     QString::fromUtf8(messages::kPackagePriceLimits));
    else if (index.column() == Column::kQuantity)
      LimitNumberBox(box, QStringLiteral("0|[1-9][0-9]{0,5}"), false,
                     QString::fromUtf8(messages::kPackageQuantityLimits));
    return editor;
  }
};

}  // namespace

// Shared by the pool thread and the window. The path is set before the thread starts; the results
// are written under the mutex with done set last, and the worker does not touch them afterwards,
// so TakeLoad may use them without the lock once it has seen done.
struct PackageViewer::LoadJob {
  std::string path;
  std::mutex mutex;
  bool done = false;
  PackageReadResult read;
  DataPackage package;
  std::vector<RowPictures> pictures;
};

PackageViewer::PackageViewer(QWidget* parent, bool deleteOnClose)
    : QWidget(parent, Qt::Window), thumbnails_(std::make_unique<ThumbnailLoader>(kThumbnailSide)) {
  setObjectName(QStringLiteral("packageViewer"));
  if (deleteOnClose) setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("数据包预览"));
  resize(960, 600);

  auto* layout = MakeChild<QVBoxLayout>(this);
  auto* tools = MakeChild<QHBoxLayout>();
  layout->addLayout(tools);
  openButton_ = MakeChild<QPushButton>(QStringLiteral("打开数据包…"), this);
  openButton_->setObjectName(QStringLiteral("openPackage"));
  search_ = MakeChild<QLineEdit>(this);
  search_->setObjectName(QStringLiteral("packageSearch"));
  search_->setPlaceholderText(QStringLiteral("搜索宝贝名称或ID"));
  search_->setClearButtonEnabled(true);
  missingOnly_ = MakeChild<QCheckBox>(QStringLiteral("只看缺图的宝贝"), this);
  missingOnly_->setObjectName(QStringLiteral("missingOnly"));
  longTitlesOnly_ = MakeChild<QCheckBox>(QStringLiteral("只看超长标题"), this);
  longTitlesOnly_->setObjectName(QStringLiteral("longTitlesOnly"));
  deleteButton_ = MakeChild<QPushButton>(QStringLiteral("删除选中"), this);
  deleteButton_->setObjectName(QStringLiteral("deletePackageRows"));
  saveButton_ = MakeChild<QPushButton>(QStringLiteral("保存"), this);
  saveButton_->setObjectName(QStringLiteral("savePackage"));
  saveButton_->setEnabled(false);
  tools->addWidget(openButton_);
  tools->addWidget(search_, 1);
  tools->addWidget(missingOnly_);
  tools->addWidget(longTitlesOnly_);
  tools->addWidget(deleteButton_);
  tools->addWidget(saveButton_);

  packageProblems_ = MakeChild<QLabel>(this);
  packageProblems_->setObjectName(QStringLiteral("packageProblems"));
  packageProblems_->setStyleSheet(QStringLiteral("color: rgb(170, 20, 0);"));
  packageProblems_->setWordWrap(true);
  packageProblems_->hide();
  layout->addWidget(packageProblems_);

  // Built in this order because the filter takes the model as its source and the table shows the
  // filter. Selections and indexes from the table are therefore rows of the filter and need
  // mapping back to the package.
  model_ = MakeChild<PackageTableModel>(this, thumbnails_.get());
  filter_ = MakeChild<PackageRowFilter>(this, model_, this);
  table_ = MakeChild<QTableView>(this);
  table_->setObjectName(QStringLiteral("packageTable"));
  table_->setModel(filter_);
  // A view does not take ownership of its delegate, so the table is made its parent.
  table_->setItemDelegate(MakeChild<EditDelegate>(table_));
  // Switching sorting on sorts at once by the header's current column, so the call that clears the
  // sort column has to come after it.
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the package's order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  table_->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  table_->setWordWrap(false);
  // Fixed heights and widths: no cell is asked for its size, so a thousand rows cost nothing.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(kThumbnailSide + 4);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // One width per column in the order of the enum. The picture column is 64 + 8 = 72 wide and the
  // rows above are 64 + 4 = 68 high, which leaves a margin around the thumbnail.
  const int widths[Column::kColumnCount] = {kThumbnailSide + 8, 300, 80, 80, 60, 56, 48, 48, 260};
  for (int i = 0; i < Column::kColumnCount; ++i) table_->setColumnWidth(i, widths[i]);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_, 1);

  status_ = MakeChild<QLabel>(this);
  status_->setObjectName(QStringLiteral("packageStatus"));
  layout->addWidget(status_);

  // Each filter control runs the whole Refresh, because the status line also tells how many rows
  // are shown.
  connect(search_, &QLineEdit::textChanged, this, [this] { Refresh(); });
  connect(missingOnly_, &QCheckBox::toggled, this, [this] { Refresh(); });
  connect(longTitlesOnly_, &QCheckBox::toggled, this, [this] { Refresh(); });
  connect(deleteButton_, &QPushButton::clicked, this, &PackageViewer::DeleteSelectedRows);
  connect(saveButton_, &QPushButton::clicked, this, &PackageViewer::Save);
  connect(openButton_, &QPushButton::clicked, this, &PackageViewer::ChooseAndOpen);
  auto* deleteKey = MakeChild<QShortcut>(QKeySequence::Delete, table_);
  // Active only while the table itself has the focus. In an open cell editor or the search box the
  // Delete key must go on deleting characters, not rows.
  deleteKey->setContext(Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, &PackageViewer::DeleteSelectedRows);
  auto* saveKey = MakeChild<QShortcut>(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, this, [this] {
    // The shortcut works independently of the save button, so the button being disabled does not
    // stop it; without this test it would write an unchanged package.
    if (modified_) Save();
  });
  // Decodes asked for rows that scrolled out of sight are dropped; the rows in sight ask again.
  connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { thumbnails_->DropQueued(); });
  // Looks for the finished job every 20 ms. Open starts the timer and TakeLoad stops it, so it is
  // idle outside a load.
  loadPoll_.setInterval(20);
  connect(&loadPoll_, &QTimer::timeout, this, &PackageViewer::TakeLoad);
}

// Defined here, where ThumbnailLoader is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
PackageViewer::~PackageViewer() = default;

// Drops the current package without asking, so a caller with unsaved edits has to go through
// MayLeave first, as ChooseAndOpen does.
void PackageViewer::Open(const std::string& path) {
  loaded_ = false;
  SetModified(false);
  package_ = DataPackage();
  pictures_.clear();
  problems_.clear();
  // Comes after the package and pictures are emptied, so the table is blank while the new one is
  // read and no old row can be edited.
  model_->Reset();
  packageProblems_->hide();
  // Qt shows the [*] as a modified mark while setWindowModified is on and hides it otherwise.
  setWindowTitle(QStringLiteral("数据包预览 - ") +
                 QFileInfo(QString::fromStdString(NativePath(path))).fileName() +
                 QStringLiteral("[*]"));
  status_->setText(QStringLiteral("正在读取数据包：") + ToQString(path));
  auto job = std::make_shared<LoadJob>();
  job->path = path;
  // Replaces a load that is still running. The older worker keeps its own job alive and finishes
  // into it, but nobody looks at that job any more, so the last package opened wins.
  load_ = job;
  // Reading a large package and looking up its thousands of pictures is no work for the
  // window's thread.
  QThreadPool::globalInstance()->start([job, path] {
    // Works on locals and touches nothing of the viewer, so the window may be closed while this
    // runs.
    DataPackage package;
    std::vector<RowPictures> pictures;
    const PackageReadResult read = ReadDataPackage(path, package);
    if (read.status == PackageReadStatus::kRead)
      for (std::size_t i = 0; i < package.rows.size(); ++i)
        pictures.push_back(CheckRowPictures(package, i));
    // Taken only to hand the results over. Held during the reading, it would make TakeLoad block
    // the window's thread.
    const std::lock_guard lock(job->mutex);
    job->read = read;
    if (read.status == PackageReadStatus::kRead) job->package = std::move(package);
    job->pictures = std::move(pictures);
    job->done = true;
  });
  loadPoll_.start();
}

void PackageViewer::TakeLoad() {
  if (!load_) return loadPoll_.stop();
  {
    // The lock covers just the look at done and is released before the job is taken over below.
    const std::lock_guard lock(load_->mutex);
    if (!load_->done) return;
  }
  loadPoll_.stop();
  // Leaves load_ null, which marks that no load is pending, while the local pointer keeps the job
  // alive to the end of this function.
  const std::shared_ptr<LoadJob> job = std::move(load_);
  if (job->read.status != PackageReadStatus::kRead) {
    status_->setText(QStringLiteral("没有读取数据包"));
    // Loaded means that the reading has ended, not that it succeeded. After a failure the package
    // stays as Open emptied it, and Loaded(false) tells the difference.
    loaded_ = true;
    UserDialogs::Inform(this, messages::kTitleNotice,
                        QString::fromUtf8(messages::kPackageUnreadable) +
                            QString::fromStdString(NativePath(job->path)) + QLatin1Char('\n') +
                            ToQString(job->read.why));
    emit Loaded(false);
    return;
  }
  package_ = std::move(job->package);
  pictures_ = std::move(job->pictures);
  // The model copies from the viewer, so it is reset after the package and pictures are in place;
  // Refresh comes next, because the problem texts were cleared by Open and the new rows have none
  // yet.
  model_->Reset();
  Refresh();
  loaded_ = true;
  emit Loaded(true);
}

// Empty for a row that has no text yet, as between the reset of the model and the Refresh after
// it.
QString PackageViewer::ProblemsOf(std::size_t row) const {
  return row < problems_.size() ? problems_[row] : QString();
}

// Works everything out anew from the package and the pictures. The problem texts come first, since
// ProblemsChanged makes the table read them, and the filter is applied before the status line asks
// it how many rows are left.
void PackageViewer::Refresh() {
  // The problems of the package as kestrune-cli check names them, from the same texts.
  problems_.assign(package_.rows.size(), QString());
  QStringList whole;
  int rowsWithProblems = 0;
  for (const PackageProblem& problem : CheckDataPackage(package_, pictures_)) {
    const QString text = ToQString(PackageProblemText(package_, pictures_, problem));
    // A row number beyond the last row marks a problem of the package as a whole; its text goes to
    // the label above the table.
    if (problem.row >= problems_.size()) {
      whole << text;
      continue;
    }
    QString& texts = problems_[problem.row];
    // Counted before the text is added, so a row with two problems counts once while its cell
    // shows both, joined by a separator.
    if (texts.isEmpty()) ++rowsWithProblems;
    texts += (texts.isEmpty() ? QString() : QStringLiteral("；")) + text;
  }
  packageProblems_->setText(QStringLiteral("⚠ ") + whole.join(QStringLiteral("；")));
  packageProblems_->setVisible(!whole.isEmpty());
  model_->ProblemsChanged();
  filter_->Set(missingOnly_->isChecked(), longTitlesOnly_->isChecked(), search_->text());

  int pictures = 0, missing = 0, rowsMissing = 0, longTitles = 0;
  // Adds up pictures and counts rows separately: rows missing 2, 0 and 1 pictures give 3 missing
  // pictures in 2 rows.
  for (const RowPictures& p : pictures_) {
    pictures += p.total;
    missing += p.missing;
    rowsMissing += p.missing > 0;
  }
  for (std::size_t i = 0; i < package_.rows.size(); ++i)
    longTitles += FactsOf(package_, i).titleBytes > kTitleLimitBytes;
  status_->setText(
      QStringLiteral(
          "淘宝助理%1数据包，共 %2 个宝贝，显示 %3 个；图片 %4 张，缺少 %5 张（%6 个宝贝）；"
          "超长标题 %7 个；有问题的宝贝 %8 个%9")
          .arg(QString::fromLatin1(LayoutName(package_.layout).data(),
                                   static_cast<qsizetype>(LayoutName(package_.layout).size())))
          .arg(package_.rows.size())
          .arg(filter_->rowCount())
          .arg(pictures)
          .arg(missing)
          .arg(rowsMissing)
          .arg(longTitles)
          .arg(rowsWithProblems)
          .arg(modified_ ? QStringLiteral("（已修改，未保存）") : QString()));
}

// Nothing is changed until the checks have passed: first that the text survives GBK, then the
// rules for the field, then the change itself. A refusal returns false and leaves the package and
// the modified mark as they were.
bool PackageViewer::Edit(std::size_t row, PackageEditField field, const QString& value) {
  const std::string gbk = ToGbk(value);
  QString refusal;
  // Converts to GBK and back: a character without a GBK form does not come back the same, and
  // would otherwise be saved as something else.
  if (ToQString(gbk) != value) {
    refusal = QString::fromUtf8(messages::kPackageTextWithoutGbkForm);
  } else if (const PackageEditProblem problem = CheckPackageEdit(package_, row, field, gbk);
             problem != PackageEditProblem::kNone) {
    refusal = QString::fromUtf8(PackageEditProblemText(problem));
  }
  if (refusal.isEmpty() && !ApplyPackageEdit(package_, row, field, gbk))
    refusal = QString::fromUtf8(PackageEditProblemText(PackageEditProblem::kRowNotWhole));
  if (!refusal.isEmpty()) {
    // Said once the editor has closed, not from inside its commit.
    QTimer::singleShot(
        0, this, [this, refusal] { UserDialogs::Inform(this, messages::kTitleNotice, refusal); });
    return false;
  }
  // Set before Refresh, whose status line says whether there are unsaved changes.
  SetModified(true);
  model_->RowChanged(row);
  Refresh();
  return true;
}

void PackageViewer::DeleteSelectedRows() {
  std::vector<std::size_t> rows;
  // All rows are collected before the first is removed, since removing rows changes the selection.
  // Each is mapped from its place in the sorted, filtered table to its row in the package.
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(filter_->mapToSource(index).row()));
  if (rows.empty()) return;
  // Sorted from high to low, as RemoveRows and the loop below need it; unique drops only
  // neighbouring duplicates, so it has to follow the sort.
  std::sort(rows.rbegin(), rows.rend());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  model_->RemoveRows(rows);
  for (const std::size_t row : rows) {
    package_.rows.erase(package_.rows.begin() + static_cast<std::ptrdiff_t>(row));
    if (row < pictures_.size())
      pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(row));
  }
  SetModified(true);
  Refresh();
}

// False also when there is nothing to save: during a load, or after one that failed and left no
// path. The modified mark is cleared only after the package is written, so a failed save still
// counts as unsaved.
bool PackageViewer::Save() {
  if (!loaded_ || package_.path.empty()) return false;
  if (!WriteDataPackage(package_)) {
    UserDialogs::Inform(this, messages::kTitleNotice,
                        QString::fromUtf8(messages::kPackageSaveFailed) +
                            QString::fromStdString(NativePath(package_.path)) + QLatin1Char('\n') +
                            QString::fromUtf8(messages::kSavePathNotWritable));
    return false;
  }
  SetModified(false);
  Refresh();
  return true;
}

// Keeps the flag, the save button and the mark in the window title in step; change modified_
// through here.
void PackageViewer::SetModified(bool modified) {
  modified_ = modified;
  saveButton_->setEnabled(modified);
  setWindowModified(modified);
}

bool PackageViewer::MayLeave() {
  if (!modified_) return true;
  const int answer = UserDialogs::Choose(
      this, messages::kTitleNotice, QString::fromUtf8(messages::kPackageChanged),
      {messages::kSavePackage, messages::kDiscardPackageChanges, messages::kStayInViewer});
  // The answer is the place of the button in the list above: 0 saves, 1 discards, anything else
  // stays. A save that fails gives false, so the user stays with the edits instead of losing them.
  if (answer == 0) return Save();
  return answer == 1;
}

void PackageViewer::ChooseAndOpen() {
  // Asked before the dialog, because Open throws the current package away. Choosing to discard and
  // then cancelling the dialog leaves the package and its edits as they are, since nothing is
  // dropped until Open runs.
  if (!MayLeave()) return;
  const QString folder =
      package_.path.empty()
          ? QString()
          : QFileInfo(QString::fromStdString(NativePath(package_.path))).absolutePath();
  const QString chosen = UserDialogs::OpenFileName(this, kPackageFilter, folder);
  if (!chosen.isEmpty()) Open(PathFromNative(chosen.toStdString()));
}

// Ignoring the event keeps the window open. When the user may leave, the modified mark is cleared
// so that another close does not ask again.
void PackageViewer::closeEvent(QCloseEvent* event) {
  if (!MayLeave()) {
    event->ignore();
    return;
  }
  SetModified(false);
  event->accept();
}

// Shown before the reading starts, so the user sees the window and its status line at once. The
// viewer is made with deleteOnClose at its default of true, so the returned pointer is good only
// until the window is closed.
PackageViewer* OpenPackageViewer(const std::string& path, QWidget* parent) {
  auto* viewer = MakeChild<PackageViewer>(parent);
  viewer->show();
  viewer->Open(path);
  return viewer;
}

PackageViewer* ChoosePackageToView(QWidget* parent, const QString& startFolder) {
  const QString chosen = UserDialogs::OpenFileName(parent, kPackageFilter, startFolder);
  if (chosen.isEmpty()) return nullptr;
  return OpenPackageViewer(PathFromNative(chosen.toStdString()), parent);
}

}  // namespace kestrune

// "数据包预览": a data package of either layout with its picture folder, as a table to look at
// before importing it: main picture, title with its length in GBK bytes (marked above the
// marketplace's limit), price, quantity, SKUs, pictures and missing ones, and the problems
// kestrune-cli check names. Sorting, filtering, editing a title, price or quantity in place,
// deleting rows, and saving the package whole in its own layout. The package is read and its
// pictures looked up off the window's thread, and thumbnails are decoded there too, only for the
// rows in sight: a large package never freezes the window.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/package_check.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace kestrune {

class PackageTableModel;
class PackageRowFilter;
class ThumbnailLoader;

class PackageViewer : public QWidget {
  Q_OBJECT
 public:
  // The table's columns.
  enum Column {
    kPicture,
    kTitle,
    kTitleBytes,
    kPrice,
    kQuantity,
    kSkus,
    kPictures,
    kMissing,
    kProblems,
    kColumnCount
  };
  static constexpr int kThumbnailSide = 64;

  // A window of its own (parent only owns it); it deletes itself when closed if deleteOnClose.
  explicit PackageViewer(QWidget* parent = nullptr, bool deleteOnClose = true);
  ~PackageViewer() override;

  // Starts reading the package at path (GBK); Loaded is emitted once it is shown or refused.
  void Open(const std::string& path);
  bool IsLoaded() const { return loaded_; }
  bool IsModified() const { return modified_; }
  const DataPackage& Package() const { return package_; }
  const std::vector<RowPictures>& Pictures() const { return pictures_; }
  // Saves the package at its path; false (said in a message box) when it cannot be written.
  bool Save();

  QTableView* Table() const { return table_; }
  ThumbnailLoader& Thumbnails() const { return *thumbnails_; }

  // What the model asks of the viewer.
  QString ProblemsOf(std::size_t row) const;
  bool Edit(std::size_t row, PackageEditField field, const QString& value);

 signals:
  void Loaded(bool read);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct LoadJob;
  void TakeLoad();
  void Refresh();
  void DeleteSelectedRows();
  void ChooseAndOpen();
  // With unsaved edits: asks whether to save them; false when the user stays.
  bool MayLeave();
  void SetModified(bool modified);

  std::unique_ptr<ThumbnailLoader> thumbnails_;
  DataPackage package_;
  std::vector<RowPictures> pictures_;
  std::vector<QString> problems_;  // per row, joined
  bool loaded_ = false;
  bool modified_ = false;
  std::shared_ptr<LoadJob> load_;
  QTimer loadPoll_;

  PackageTableModel* model_ = nullptr;
  PackageRowFilter* filter_ = nullptr;
  QTableView* table_ = nullptr;
  QLineEdit* search_ = nullptr;
  QCheckBox* missingOnly_ = nullptr;
  QCheckBox* longTitlesOnly_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QLabel* packageProblems_ = nullptr;
  QLabel* status_ = nullptr;
};

// Opens a viewer window for the package at path (GBK), owned by parent.
PackageViewer* OpenPackageViewer(const std::string& path, QWidget* parent);
// Asks for a package with the open dialog (starting in startFolder, native) and views it; null
// when cancelled.
PackageViewer* ChoosePackageToView(QWidget* parent, const QString& startFolder = QString());

}  // namespace kestrune

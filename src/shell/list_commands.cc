// The list commands of the collect page: delete, clear, import, export and the list menu.
#include "shell/main_window.h"

namespace kestrune {

void MainWindow::OnDeleteRows() {}
void MainWindow::OnClearRows() {}
void MainWindow::OnImportList() {}
void MainWindow::OnExportList() {}
void MainWindow::OnListContextMenu(const QPoint&) {}

}  // namespace kestrune

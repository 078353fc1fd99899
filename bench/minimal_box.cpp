// The yardstick for the game's start: the least a Qt program does to show one message box.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::NoIcon, "sagebrand", "Vela stastia !", QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? 0 : 1;
}

// A small Qt program for accessibility tests: buttons and text fields another
// process finds and drives through AT-SPI. It reports what happened to it on
// standard output, one line per event ("ready 1234" with its process id, "clicked
// Allow once", "text note="). "--application-name Codex" makes its window's class
// Codex, so the desktop takes it for that application.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {
void report(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf("--application-name"); at >= 0 && at + 1 < arguments.size()) {
        QCoreApplication::setApplicationName(arguments[at + 1]);  // the class in WM_CLASS
    }
    QWidget window;
    window.setWindowTitle("Accessible probe");
    auto* layout = new QVBoxLayout(&window);
    for (const char* label : {"Allowed", "Allow once", "Deny"}) {
        auto* button = new QPushButton(QString::fromUtf8(label));
        QObject::connect(button, &QPushButton::clicked, [label] { report(QString("clicked ") + label); });
        layout->addWidget(button);
    }
    auto field = [&](const char* name, const char* text, QLineEdit::EchoMode echo, bool readOnly) {
        auto* edit = new QLineEdit(QString::fromUtf8(text));
        edit->setObjectName(name);
        edit->setAccessibleName(name);
        edit->setEchoMode(echo);
        edit->setReadOnly(readOnly);
        QObject::connect(edit, &QLineEdit::textChanged,
                         [name](const QString& now) { report(QString("text ") + name + "=" + now); });
        layout->addWidget(edit);
        return edit;
    };
    QLineEdit* note = field("note", "draft text", QLineEdit::Normal, false);
    field("secret", "hunter2", QLineEdit::Password, false);
    field("fixed", "read only", QLineEdit::Normal, true);
    window.show();
    note->setFocus();
    report(QString("ready %1").arg(QCoreApplication::applicationPid()));
    return app.exec();
}

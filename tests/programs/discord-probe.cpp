// ondrix-discord-probe: a stand-in for the Discord app in desktop tests, a Qt window of class
// "discord" whose interface the accessibility bus shows (run it with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1):
//
//   ondrix-discord-probe --caption TITLE --ready FIFO --sent FIFO
//
// The window (1200 x 800, titled TITLE) holds, top to bottom: a link "Ann (direct message)"
// whose press retitles the window "Ann — @Ann"; a line of large text in the middle, "The probe
// says hello"; and a message box named "Message @Zed". Return in the message box "sends" it:
// its text goes to the sent FIFO as one line and the box is cleared. Once the window has been
// painted the probe writes "up" to the ready FIFO. It runs until it is ended by a signal.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace {

QWidget *g_window = nullptr;

// A main window, which the accessibility tree shows as a frame, that says when it has been
// painted for the first time.
class Window final : public QMainWindow
{
public:
    explicit Window(std::function<void()> painted) : m_painted(std::move(painted)) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMainWindow::paintEvent(event);
        if (m_painted)
            // After this paint has reached the screen.
            QTimer::singleShot(0, std::exchange(m_painted, {}));
    }

private:
    std::function<void()> m_painted;
};

// The link: a label that the accessibility tree shows as a link whose one action presses it.
class LinkAccessible final : public QAccessibleWidget
{
public:
    explicit LinkAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && g_window)
            g_window->setWindowTitle(QStringLiteral("Ann — @Ann"));
    }
};

QAccessibleInterface *linkFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("link"))
        return new LinkAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Return in the message box sends its text to the sent FIFO.
class SendOnReturn final : public QObject
{
public:
    SendOnReturn(QPlainTextEdit *box, std::string fifo) : m_box(box), m_fifo(std::move(fifo)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                std::ofstream(m_fifo) << m_box->toPlainText().toStdString() << "\n";
                m_box->clear();
                return true;
            }
        }
        return false;
    }

private:
    QPlainTextEdit *m_box;
    std::string m_fifo;
};

} // namespace

int main(int argc, char **argv)
{
    // A FIFO whose reader has gone fails the write instead of ending the probe.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    // The window class is the application's name.
    QApplication::setApplicationName(QStringLiteral("discord"));
    QString title;
    std::string readyPath, sentPath;
    const QStringList arguments = QApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--caption"))
            title = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--ready"))
            readyPath = arguments[i + 1].toStdString();
        else if (arguments[i] == QLatin1String("--sent"))
            sentPath = arguments[i + 1].toStdString();
    }
    if (title.isEmpty() || readyPath.empty() || sentPath.empty()) {
        std::fprintf(stderr,
                     "usage: ondrix-discord-probe --caption TITLE --ready FIFO --sent FIFO\n");
        return 2;
    }
    QAccessible::installFactory(linkFactory);

    Window window([&] { std::ofstream(readyPath) << "up\n"; });
    g_window = &window;
    window.setWindowTitle(title);
    window.resize(1200, 800);
    auto *content = new QWidget;
    window.setCentralWidget(content);
    auto *layout = new QVBoxLayout(content);
    // Named before it has a text: the accessibility tree may ask for its interface as soon as
    // the text is set, and the link's interface is chosen by this name.
    auto *link = new QLabel;
    link->setObjectName(QStringLiteral("link"));
    link->setText(QStringLiteral("Ann (direct message)"));
    layout->addWidget(link, 0, Qt::AlignLeft | Qt::AlignTop);
    auto *hello = new QLabel(QStringLiteral("The probe says hello"));
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPixelSize(28);
    hello->setFont(large);
    layout->addWidget(hello, 1, Qt::AlignCenter);
    auto *box = new QPlainTextEdit;
    box->setAccessibleName(QStringLiteral("Message @Zed"));
    box->setMaximumHeight(60);
    layout->addWidget(box);
    SendOnReturn sender(box, sentPath);
    box->installEventFilter(&sender);

    window.show();
    window.activateWindow();
    return application.exec();
}

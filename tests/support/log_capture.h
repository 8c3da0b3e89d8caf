#pragma once

// Every Qt message of the process (any category, any thread) while one of these lives, instead of
// stderr. One at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace oxlen::test {

class LogCapture {
public:
    struct Message {
        QtMsgType type;
        std::string category;  // "default" for plain qWarning()
        QString text;
    };

    LogCapture() {
        std::lock_guard lock(mutex());
        active() = this;
        previous_ = qInstallMessageHandler(&handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Message> messages() const {
        std::lock_guard lock(mutex());
        return messages_;
    }
    // The warnings of one category.
    QStringList warnings(const std::string& category) const {
        QStringList out;
        for (const Message& m : messages())
            if (m.type == QtWarningMsg && m.category == category) out << m.text;
        return out;
    }
    // Every message, one a line, as a reader of the log would see it.
    QString text() const {
        QString out;
        for (const Message& m : messages())
            out += QString::fromStdString(m.category) + QStringLiteral(": ") + m.text + QLatin1Char('\n');
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex());
        messages_.clear();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static LogCapture*& active() {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        std::lock_guard lock(mutex());
        if (LogCapture* self = active())
            self->messages_.push_back({type, context.category ? context.category : "default", text});
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<Message> messages_;
};

}  // namespace oxlen::test

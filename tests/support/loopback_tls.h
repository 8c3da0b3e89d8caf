#pragma once

// A self-signed certificate for 127.0.0.1, made with the openssl tool in a temporary folder when
// the instance is made, and trusted by the Qt client's default TLS configuration while it lives.

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace oxlen::test {

class LoopbackTls {
public:
    LoopbackTls() : saved_(QSslConfiguration::defaultConfiguration()) {
        if (!QSslSocket::supportsSsl() || !folder_.isValid()) return;
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
             QStringLiteral("-keyout"), folder_.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
             folder_.filePath(QStringLiteral("cert.pem"))});
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return;
        const QList<QSslCertificate> made = QSslCertificate::fromPath(folder_.filePath(QStringLiteral("cert.pem")));
        if (made.isEmpty()) return;
        QSslConfiguration trusting = saved_;
        trusting.addCaCertificates(made);
        QSslConfiguration::setDefaultConfiguration(trusting);
        ok_ = true;
    }
    ~LoopbackTls() {
        if (ok_) QSslConfiguration::setDefaultConfiguration(saved_);
    }
    LoopbackTls(const LoopbackTls&) = delete;
    LoopbackTls& operator=(const LoopbackTls&) = delete;

    // False without a TLS backend or the openssl tool.
    bool ok() const { return ok_; }
    std::string certFile() const { return folder_.filePath(QStringLiteral("cert.pem")).toStdString(); }
    std::string keyFile() const { return folder_.filePath(QStringLiteral("key.pem")).toStdString(); }

private:
    QSslConfiguration saved_;
    QTemporaryDir folder_;
    bool ok_ = false;
};

}  // namespace oxlen::test

#pragma once

// A preview session whose open and dispose the test completes by hand, and which records what it
// was told. For the preview's timing: the engine session runs on real libmpv elsewhere.

#include "features/tv/tv_preview_session.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <memory>
#include <vector>

namespace oxlen::test {

struct ScriptedPreviewSession final : TvPreviewSession {
    QStringList calls;  // "open <url>", "muted <0|1>", "dispose", in order
    std::shared_ptr<QPromise<void>> opening;
    std::shared_ptr<QPromise<void>> disposing;
    bool holdDispose = false;
    bool playing = true;
    bool disposed = false;

    QFuture<void> open(const QString& url, const MediaHeaders&) override {
        calls << QStringLiteral("open ") + url;
        opening = std::make_shared<QPromise<void>>();
        opening->start();
        return opening->future();
    }
    QFuture<void> setMuted(bool muted) override {
        calls << QStringLiteral("muted %1").arg(int(muted));
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    QFuture<void> dispose() override {
        calls << QStringLiteral("dispose");
        disposed = true;
        disposing = std::make_shared<QPromise<void>>();
        disposing->start();
        if (!holdDispose) disposing->finish();
        return disposing->future();
    }
    QObject* videoView() const override { return nullptr; }
    bool canHandOver() const override { return playing && !disposed; }

    void opened() { opening->finish(); }
    void failOpen() {
        opening->setException(std::make_exception_ptr(std::runtime_error("no picture")));
        opening->finish();
    }
};

// Makes scripted sessions and keeps each for the test to drive.
struct ScriptedSessions {
    std::vector<std::shared_ptr<ScriptedPreviewSession>> made;
    bool holdDispose = false;

    TvPreviewSessionFactory factory() {
        return [this] {
            auto session = std::make_shared<ScriptedPreviewSession>();
            session->holdDispose = holdDispose;
            made.push_back(session);
            return session;
        };
    }
    ScriptedPreviewSession& last() { return *made.back(); }
};

}  // namespace oxlen::test

// The download button over the real download controller and a slow body on the fake server: the
// states it shows, the confirmation before a running download is cancelled, and the failure
// toast of a start that fails.
#include "features/desktop/detail/download_button_model.h"

#include "detail_fixture.h"

#include <QSignalSpy>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using State = DownloadButtonModel::State;

// Enough of an MP4 file's head for the download's content check.
QByteArray videoBytes(int size) {
    QByteArray bytes(
        "\x00\x00\x00\x18"
        "ftypmp42\x00\x00\x00\x00mp42isom",
        24);
    bytes.append(QByteArray(size - bytes.size(), 'v'));
    return bytes;
}

class DownloadButton : public test::DetailFixture {
protected:
    std::unique_ptr<DownloadButtonModel> button(const MediaItemPtr& item) {
        return std::make_unique<DownloadButtonModel>(
            controller->state(), DownloadActionParts{controller->downloads(), dialogs, toasts, texts}, timers, item);
    }
    DesktopDialogRequest* openDialog() const {
        for (DesktopDialogRequest* request : dialogs.requests())
            if (!request->finished()) return request;
        return nullptr;
    }
};

TEST_F(DownloadButton, ARunningDownloadIsCancelledOnlyOnceConfirmed) {
    panel.http().route("/movie/user/pass/201.mp4",
                       test::FakeHttpServer::Route{.body = videoBytes(200000), .stallAfter = 4000});
    const MediaItemPtr movie = find(MediaKind::movie, "Night Train");
    auto model = button(movie);
    ASSERT_TRUE(model->canDownload());
    EXPECT_EQ(model->state(), State::Idle);

    model->activate();
    ASSERT_TRUE(test::waitUntil([&] { return model->state() == State::Downloading; }));
    EXPECT_TRUE(shown.isEmpty());

    // Kept: the confirmation answered Keep downloading.
    model->activate();
    ASSERT_TRUE(test::waitUntil([&] { return openDialog() != nullptr; }));
    EXPECT_TRUE(openDialog()->destructive());
    EXPECT_EQ(openDialog()->confirmLabel(), texts.downloadCancel());
    EXPECT_EQ(openDialog()->cancelLabel(), texts.downloadKeepDownloading());
    openDialog()->dismiss();
    test::spin(50ms);
    EXPECT_EQ(model->state(), State::Downloading);

    // Confirmed: the download goes, and no failure is told.
    model->activate();
    ASSERT_TRUE(test::waitUntil([&] { return openDialog() != nullptr; }));
    openDialog()->confirm();
    ASSERT_TRUE(test::waitUntil([&] { return model->state() == State::Idle; }, 20s));
    test::spin(100ms);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
}

TEST_F(DownloadButton, AFailedStartTellsTheReadableError) {
    panel.http().route("/movie/user/pass/203.mp4", test::FakeHttpServer::Route{.status = 404, .body = "gone"});
    auto model = button(find(MediaKind::movie, "Red Hills"));
    model->activate();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            timers.firePause();  // the transfer's retries wait on the manual timers
            return !shown.isEmpty();
        },
        30s));
    EXPECT_TRUE(shown.first().startsWith("Download failed: ")) << shown.first().toStdString();
    EXPECT_GT(shown.first().size(), QString("Download failed: ").size());
}

TEST_F(DownloadButton, ItemsThatCannotBeDownloadedShowNoButton) {
    MediaItemData live;
    live.id = QStringLiteral("live:1");
    live.name = QStringLiteral("Channel");
    live.kind = MediaKind::live;
    live.url = QStringLiteral("http://127.0.0.1:9/live/1.ts");
    auto model = button(std::make_shared<const MediaItem>(live));
    EXPECT_FALSE(model->canDownload());
    EXPECT_EQ(model->state(), State::Hidden);
    model->activate();  // nothing happens
    test::spin(20ms);
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

}  // namespace
}  // namespace oxlen

/*
 * Stores a parsed guide as one JSON file and reads it back, under file names built from a hash of
 * the profile id. Writing sends the channels through a memory buffer that is emptied as it fills.
 * Reading parses the whole file at once, refuses it when its frame is wrong, and skips single bad
 * channels or programmes. Both sides rely on the order title, start, end, description; read()
 * accepts version 1 alone, so a changed layout needs a new number on both sides.
 */
#include "core/services/guide/tv_guide_cache_file.h"

#include "core/services/catalog/stable_hash.h"
#include "core/util/fresh_file.h"
#include "core/util/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace oxlen {

namespace {
// The shared start of a profile's file names. removeAll() matches on it, so a file named without
// it would stay behind.
QString prefixOf(const QString& profileId) {
    return QStringLiteral("guide_") + stableHash64(profileId);
}

constexpr size_t kFlushBytes = 1 << 20;
}  // namespace

QString TvGuideCacheFile::directoryIn(const QString& supportDirectory) {
    return QDir(supportDirectory).filePath(QStringLiteral("tv_guide"));
}

QString TvGuideCacheFile::cacheName(const QString& profileId) {
    return prefixOf(profileId) + QStringLiteral(".json");
}

QString TvGuideCacheFile::downloadName(const QString& profileId) {
    return prefixOf(profileId) + QStringLiteral(".download.tmp");
}

std::optional<TvGuideCacheContents> TvGuideCacheFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so the error has to be asked for separately.
    if (file.error() != QFileDevice::NoError) return std::nullopt;

    simdjson::dom::parser parser;
    auto parsed = json::parse(parser, bytes);  // also refuses malformed UTF-8
    if (parsed.error()) return std::nullopt;
    const json::Element root = parsed.value();
    if (!root.is_object()) return std::nullopt;
    const auto version = json::field(root, "v");
    const auto savedAt = json::field(root, "savedAt");
    const auto channels = json::field(root, "channels");
    if (!version || !version->is_number() || !savedAt || !channels || !channels->is_object()) return std::nullopt;
    double v = 0;
    // Read as a double, so 1 and 1.0 both pass; "savedAt" below has to be an integer.
    if (version->get_double().get(v) != simdjson::SUCCESS || v != 1) return std::nullopt;
    std::int64_t savedAtMs = 0;
    if (!savedAt->is_int64() || savedAt->get_int64().get(savedAtMs) != simdjson::SUCCESS) return std::nullopt;

    json::Object channelObject;
    if (channels->get_object().get(channelObject) != simdjson::SUCCESS) return std::nullopt;
    auto guide = std::make_shared<XmltvGuide>();
    std::int64_t lastEnd = 0;
    for (const auto field : channelObject) {
        json::Array list;
        if (field.value.get_array().get(list) != simdjson::SUCCESS) continue;
        std::vector<XmltvProgram> programmes;
        for (const json::Element entry : list) {
            json::Array values;
            // A bad programme costs just itself, not its channel. Values after the fourth are
            // ignored.
            if (entry.get_array().get(values) != simdjson::SUCCESS || values.size() < 4) continue;
            json::Element title, start, end, description;
            if (values.at(0).get(title) || values.at(1).get(start) || values.at(2).get(end) ||
                values.at(3).get(description))
                continue;
            std::string_view titleText;
            XmltvProgram p;
            if (title.get_string().get(titleText) || !start.is_int64() || !end.is_int64()) continue;
            p.title = json::toQString(titleText);
            p.start = start.get_int64().value_unsafe();
            p.end = end.get_int64().value_unsafe();
            std::string_view descriptionText;
            // A description that is not a string leaves the field empty, and the programme stays.
            if (description.get_string().get(descriptionText) == simdjson::SUCCESS)
                p.description = json::toQString(descriptionText);
            lastEnd = std::max(lastEnd, p.end);
            programmes.push_back(std::move(p));
        }
        if (programmes.empty()) continue;
        QString key = json::toQString(field.key);
        // Keys that start with "i:" are brought to lower case: "i:News.One" becomes "i:news.one".
        // Other keys stay as they are.
        if (key.startsWith(u"i:")) key = QStringLiteral("i:") + key.mid(2).toLower();
        guide->add(std::move(key), std::move(programmes));  // the first of two equal keys stays
    }
    return TvGuideCacheContents{savedAtMs, lastEnd, std::move(guide)};
}

void TvGuideCacheFile::write(const QString& path, const XmltvGuide& guide, std::int64_t savedAtMs) {
    QFile file;
    if (!openFreshFile(file, path)) throw std::runtime_error("the guide cache cannot be written");
    json::Buffer buffer;
    json::Writer writer(buffer);
    // Empties the buffer into the file; the writer then goes on with the same JSON document. A
    // short write counts as a failure.
    const auto flush = [&] {
        if (file.write(buffer.bytes()) != static_cast<qint64>(buffer.size()))
            throw std::runtime_error("the guide cache cannot be written");
        buffer.clear();
    };
    writer.StartObject();
    json::writeKey(writer, "v");
    writer.Int(1);
    json::writeKey(writer, "savedAt");
    writer.Int64(savedAtMs);
    json::writeKey(writer, "channels");
    writer.StartObject();
    for (const XmltvChannel& channel : guide.channels()) {
        json::writeString(writer, channel.key);
        writer.StartArray();
        for (const XmltvProgram& p : channel.programmes) {
            writer.StartArray();
            json::writeString(writer, p.title);
            writer.Int64(p.start);
            writer.Int64(p.end);
            json::writeString(writer, p.description);
            writer.EndArray();
        }
        writer.EndArray();
        // Checked between channels, so the buffer can pass 1 MiB (1 << 20 bytes) by the size of
        // the last channel.
        if (static_cast<size_t>(buffer.size()) >= kFlushBytes) flush();
    }
    writer.EndObject();
    writer.EndObject();
    flush();
    // Bytes may still sit in QFile's own buffer, so a full disk can show up as late as here or in
    // close(). That one returns nothing, hence the error check after it.
    if (!file.flush()) throw std::runtime_error("the guide cache cannot be written");
    file.close();
    if (file.error() != QFileDevice::NoError) throw std::runtime_error("the guide cache cannot be written");
}

void TvGuideCacheFile::removeAll(const QString& directory, const QString& profileId,
                                 const std::function<void(const QString& fileName)>& onFailure) {
    const QDir dir(directory);
    if (!dir.exists()) return;
    const QString prefix = prefixOf(profileId);
    // Hidden and system files are listed so that they are not missed; symbolic links are left out,
    // neither removed nor reported.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!info.fileName().startsWith(prefix)) continue;
        if (!QFile::remove(info.filePath()) && onFailure) onFailure(info.fileName());
    }
}

}  // namespace oxlen

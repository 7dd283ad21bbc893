#include "settings.h"

#include "app/threshold_text.h"

#include <QFile>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace rastrel::shell {

namespace {

    const QString Group = QStringLiteral("System");

    // Only plain decimal text counts: no blanks around it (QString::toInt would skip them), no
    // hexadecimal, no digits of other scripts.
    std::optional<int> ParseInteger(const QString& text)
    {
        qsizetype i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            negative = text[i] == u'-';
            ++i;
        }
        if (i == text.size())
            return std::nullopt;
        const std::int64_t limit
            = negative ? std::int64_t { 1 } << 31 : (std::int64_t { 1 } << 31) - 1;
        std::int64_t magnitude = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            magnitude = magnitude * 10 + (c - u'0');
            if (magnitude > limit)
                return std::nullopt;
        }
        return static_cast<int>(negative ? -magnitude : magnitude);
    }

    // The stored text of `name`, or nothing when it is missing; a value of any other kind (a
    // number, a list, bytes: what a registry DWORD or an encoded INI entry reads as) is refused.
    std::optional<QString> ReadText(QSettings& store, const QString& name)
    {
        if (!store.contains(name))
            return std::nullopt;
        const QVariant value = store.value(name);
        if (value.typeId() != QMetaType::QString)
            throw SettingsTypeError(
                QStringLiteral("'%1' のデータ型が不正です").arg(name).toUtf8().toStdString());
        return value.toString();
    }

    int ReadInteger(QSettings& store, const QString& name, int fallback)
    {
        const std::optional<QString> text = ReadText(store, name);
        if (!text)
            return fallback;
        return ParseInteger(*text).value_or(fallback);
    }

    QString ReadString(QSettings& store, const QString& name, const QString& fallback)
    {
        return ReadText(store, name).value_or(fallback);
    }

    // On only for the text "1": a missing value and any other text are off.
    bool ReadFlag(QSettings& store, const QString& name)
    {
        return ReadText(store, name) == QLatin1String("1");
    }

    void WriteFlag(QSettings& store, const QString& name, bool on)
    {
        store.setValue(name, on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The group is left on every path, also when a read throws, so the caller's QSettings is
    // back at its own group afterwards.
    class InGroup {
    public:
        explicit InGroup(QSettings& store)
            : Store(store)
        {
            Store.beginGroup(Group);
        }
        ~InGroup() { Store.endGroup(); }
        InGroup(const InGroup&) = delete;
        InGroup& operator=(const InGroup&) = delete;

    private:
        QSettings& Store;
    };

    // Whether the INI file at `path` holds the integer values of `values` in the group; the
    // folders are left out, their text is escaped in the file.
    bool WrittenToFile(const QString& path, const Settings& values)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = file.readAll().split('\n');
        bool inGroup = false;
        QSet<QByteArray> found;
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.startsWith('['))
                inGroup = line == "[" + Group.toUtf8() + "]";
            else if (inGroup)
                found.insert(line);
        }
        const std::pair<const char*, int> integers[] = { { "Left", values.Left },
            { "Top", values.Top }, { "SaveMode", values.SaveMode }, { "Loop", values.Loop } };
        for (const auto& [name, value] : integers)
            if (!found.contains(QByteArray(name) + '=' + QByteArray::number(value)))
                return false;
        return true;
    }

} // namespace

void Settings::Load(QSettings& store, const QString& programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';

    InGroup group(store);
    Left = ReadInteger(store, QStringLiteral("Left"), 0);
    Top = ReadInteger(store, QStringLiteral("Top"), 0);
    SaveMode = ReadInteger(store, QStringLiteral("SaveMode"), 1);
    OpenDir = ReadString(store, QStringLiteral("OpenDir"), folder);
    SaveDir = ReadString(store, QStringLiteral("SaveDir"), folder);
    Loop = std::clamp(ReadInteger(store, QStringLiteral("Loop"), 3), MinLoop, MaxLoop);
    Threshold = ReadThreshold(ReadString(store, QStringLiteral("Threshold"), {}).toStdString())
                    .value_or(InkThreshold {});
    AnyFormat = ReadFlag(store, QStringLiteral("AnyFormat"));
    MergeLines = ReadFlag(store, QStringLiteral("MergeLines"));
    Deskew = ReadFlag(store, QStringLiteral("Deskew"));
}

void Settings::Save(QSettings& store) const
{
    {
        InGroup group(store);
        store.setValue(QStringLiteral("Left"), QString::number(Left));
        store.setValue(QStringLiteral("Top"), QString::number(Top));
        store.setValue(QStringLiteral("SaveMode"), QString::number(SaveMode));
        store.setValue(QStringLiteral("OpenDir"), OpenDir);
        store.setValue(QStringLiteral("SaveDir"), SaveDir);
        store.setValue(QStringLiteral("Loop"), QString::number(Loop));
        store.setValue(
            QStringLiteral("Threshold"), QString::fromStdString(ThresholdText(Threshold)));
        WriteFlag(store, QStringLiteral("AnyFormat"), AnyFormat);
        WriteFlag(store, QStringLiteral("MergeLines"), MergeLines);
        WriteFlag(store, QStringLiteral("Deskew"), Deskew);
    }
    store.sync();
    // status() keeps the first error met, so a parse error from reading would hide a failed
    // write; isWritable() tells that apart.
    if (store.status() == QSettings::AccessError || !store.isWritable())
        throw std::runtime_error(QStringLiteral("設定を保存できませんでした: %1")
                                     .arg(store.fileName())
                                     .toUtf8()
                                     .toStdString());
    // Lines QSettings could not parse leave its status at FormatError for good, which would hide
    // a failed write. The file is rewritten without them; what counts is whether our values
    // reached it, so the file itself is read back for them.
    if (store.status() == QSettings::FormatError && !WrittenToFile(store.fileName(), *this))
        throw std::runtime_error(QStringLiteral("設定を保存できませんでした: %1")
                                     .arg(store.fileName())
                                     .toUtf8()
                                     .toStdString());
}

} // namespace rastrel::shell

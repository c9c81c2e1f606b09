#include "core/records/CorruptFileCopy.h"

#include "platform/WholeFileWrite.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace vantry {

std::optional<QString> keepCorruptCopy(const QString& path, QString* error)
{
    const QString stem = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray source = QFile::encodeName(path);
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString target = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        if (::link(source.constData(), QFile::encodeName(target).constData()) == 0)
            return target;
        if (errno == EEXIST || QFileInfo::exists(target))
            continue;
        // No second name here (a file system without links): a copy of the bytes.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        // In place, even when its folder could not be synced: the rewrite it guards is not either.
        if (!writeWholeFile(target, bytes, error, mode_t(0600)).replaced())
            return std::nullopt;
        return target;
    }
    if (error)
        *error = QStringLiteral("no free name beside it");
    return std::nullopt;
}

} // namespace vantry

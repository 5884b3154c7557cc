/*
 * Decides the output name of each item and makes a conversion job of it, or a failure naming the
 * input that already holds that output.
 */
#include "BatchJobs.h"
#include "FileNames.h"
#include "InputIdentities.h"
#include "OutputNaming.h"

#include <QHash>

std::vector<CliResult<ConversionJob>> JobsInFolder(
    const QByteArray& folder, const std::vector<BatchItem>& items, const CliOptions& options)
{
    std::vector<CliResult<ConversionJob>> jobs;
    const bool bFoldsCase = FoldsCase(folder);
    QHash<QString, QByteArray> taken;
    for (const BatchItem& item : items) {
        const QByteArray output = OutputInDirectory(folder, item.input, options);
        // Serves only for comparing names: the job gets the output as it was spelled.
        const QString key = bFoldsCase ? SameFile::FoldedName(output) : FileNames::FromBytes(output);
        if (taken.contains(key)) {
            jobs.push_back(CliResult<ConversionJob>::Failure(QStringLiteral("%1 is already written from %2")
                                                                 .arg(FileNames::Display(output),
                                                                     FileNames::Display(taken[key]))));
            // The first item keeps the name, so a third clash is also reported against it.
            continue;
        }
        taken.insert(key, item.input);
        jobs.push_back(ConversionJob { item.input, item.right, output });
    }
    return jobs;
}

// vizpair-cli: converts stereo pictures between the formats the editor reads and writes, with the
// editor's edits given as options.
#include "BatchJobs.h"
#include "CliOptions.h"
#include "Conversion.h"
#include "FileNames.h"
#include "OutputNaming.h"
#include "StagingFolder.h"

#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/DepthMap.h"
#include "engine/formats/PairFinding.h"
#include "engine/formats/SpatialHeic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kBadUsage = 2;
constexpr int kInputFailed = 1;
// Each job holds at most two staging folders at once.
constexpr int kMostThreads = 256;

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Progress and messages share standard error; a progress line on a terminal is redrawn in place.
class Reporter {
public:
    Reporter(CliOptions::Progress progress, int nTotal)
        : m_bTerminal(isatty(STDERR_FILENO) == 1)
        , m_bShow(
              progress == CliOptions::Progress::On || (progress == CliOptions::Progress::Auto && m_bTerminal))
        , m_nTotal(nTotal)
    { }
    ~Reporter()
    {
        if (m_bShow && m_bTerminal && m_nDone > 0)
            print(stderr, QStringLiteral("\n"));
    }

    void Failed(const QByteArray& name, const QString& strReason)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        print(stderr,
            QStringLiteral("%1vizpair-cli: %2: %3\n").arg(clearLine(), FileNames::Display(name), strReason));
        ++m_nFailed;
        redraw(QString());
    }
    // What an input's conversion made up or left out, whether it was written or not.
    void Warned(const QByteArray& name, const QStringList& warnings)
    {
        if (warnings.isEmpty())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QString& warning : warnings)
            print(stderr,
                QStringLiteral("%1vizpair-cli: %2: warning: %3\n")
                    .arg(clearLine(), FileNames::Display(name), warning));
    }
    void Done(const QByteArray& input)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nDone;
        redraw(FileNames::Display(input));
    }

private:
    QString clearLine() const { return m_bShow && m_bTerminal ? QStringLiteral("\r\033[K") : QString(); }
    void redraw(const QString& strLast)
    {
        if (!m_bShow || strLast.isEmpty())
            return;
        const QString line
            = QStringLiteral("%1 of %2 written%3: %4")
                  .arg(m_nDone)
                  .arg(m_nTotal)
                  .arg(m_nFailed ? QStringLiteral(", %1 failed").arg(m_nFailed) : QString(), strLast);
        print(stderr, m_bTerminal ? clearLine() + line : line + QLatin1Char('\n'));
    }

    std::mutex m_mutex;
    const bool m_bTerminal;
    const bool m_bShow;
    const int m_nTotal;
    int m_nDone = 0;
    int m_nFailed = 0;
};

// The first bytes of a file named by the file system's bytes; empty when it cannot be read.
// A regular file's first bytes. Anything else (a FIFO, a device) can be read only once, by its job.
QByteArray headOf(const QByteArray& name, int nBytes)
{
    struct stat info = {};
    if (stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray head(nBytes, '\0');
    const ssize_t n = read(fd, head.data(), size_t(nBytes));
    close(fd);
    head.resize(n > 0 ? qsizetype(n) : 0);
    return head;
}

using Item = BatchItem;

// The pairs found among the inputs and the stereo files, in the order of their first picture among
// the inputs; a picture left without a partner is named and left out.
std::vector<Item> foundItems(const CliOptions& options)
{
    std::vector<PairFinding::Shot> shots;
    for (const QByteArray& input : options.inputs)
        shots.push_back(
            PairFinding::Read(FileNames::FromBytes(input), headOf(input, PairFinding::kHeadBytes)));
    const PairFinding::Found found = options.findPairs == CliOptions::FindPairs::ByNames
        ? PairFinding::ByNames(shots)
        : PairFinding::ByTime(shots);
    std::vector<std::pair<int, Item>> ordered;
    for (const auto& [left, right] : found.pairs)
        ordered.push_back({ std::min(left, right), { options.inputs[left], options.inputs[right] } });
    for (int i : found.stereo)
        ordered.push_back({ i, { options.inputs[i], QByteArray() } });
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i : found.alone)
        print(stderr,
            QStringLiteral("vizpair-cli: %1: no partner found\n").arg(FileNames::Display(options.inputs[i])));
    std::vector<Item> items;
    for (const auto& entry : ordered)
        items.push_back(entry.second);
    return items;
}

std::vector<Item> itemsOf(const CliOptions& options)
{
    if (options.findPairs != CliOptions::FindPairs::No)
        return foundItems(options);
    std::vector<Item> items;
    // With --pairs each item is a left and a right picture.
    const int step = options.bPairs ? 2 : 1;
    for (int i = 0; i + step <= int(options.inputs.size()); i += step)
        items.push_back({ options.inputs[i], options.bPairs ? options.inputs[i + 1] : QByteArray() });
    return items;
}

std::vector<ConversionJob> jobsFor(
    const CliOptions& options, const std::vector<Item>& items, Reporter* pReporter, bool& bFailed)
{
    std::vector<ConversionJob> jobs;
    if (!options.output.isEmpty()) {
        jobs.push_back({ options.inputs.value(0), options.inputs.value(1), options.output });
        return jobs;
    }
    if (options.directory.isEmpty()) {
        for (const Item& item : items)
            jobs.push_back({ item.input, item.right, QByteArray() });
        return jobs;
    }
    const std::vector<CliResult<ConversionJob>> inFolder = JobsInFolder(options.directory, items, options);
    for (size_t i = 0; i < inFolder.size(); ++i) {
        if (inFolder[i].Ok()) {
            jobs.push_back(inFolder[i].Value());
        } else {
            pReporter->Failed(items[i].input, inFolder[i].Reason());
            bFailed = true;
        }
    }
    return jobs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The decoders' own complaints would come without the input's name; each failure is named below.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            print(stderr, text + QLatin1Char('\n'));
    });
    // The arguments' own bytes: a name need not be UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileNames::FromBytes(QByteArray(argv[i]));
    const CliUsage::Parsed parsed = CliUsage::Parse(arguments);
    const CliOptions& options = parsed.options;
    switch (parsed.outcome) {
    case CliUsage::Outcome::Help:
        print(stdout, CliUsage::Text());
        return 0;
    case CliUsage::Outcome::Version:
        print(stdout, QStringLiteral("vizpair-cli %1\n").arg(QLatin1String(VIZPAIR_VERSION)));
        return 0;
    case CliUsage::Outcome::BadUsage:
        print(stderr, QStringLiteral("vizpair-cli: %1\n").arg(parsed.error) + CliUsage::Text());
        return kBadUsage;
    case CliUsage::Outcome::Run:
        break;
    }

    // Before any folder is made, so that an interruption finds each one.
    StagingFolder::InstallSignalHandler();
    if (!options.directory.isEmpty() && !MakeFolders(options.directory)) {
        print(stderr,
            QStringLiteral("vizpair-cli: %1: the folder cannot be made\n")
                .arg(FileNames::Display(options.directory)));
        return kInputFailed;
    }
    MemoryBudget::SetLoadLimit(options.nMemoryBytes);
    DepthMap::SetBudgetPermille(options.nDepthBudgetPermille);
    const std::vector<FileIdentity> inputs = InputIdentities(options.inputs);
    // Pictures left without a partner are named but fail nothing: the pairs found are still written.
    const std::vector<Item> items = itemsOf(options);
    Reporter reporter(options.progress,
        options.findPairs != CliOptions::FindPairs::No
            ? int(items.size())
            : int(options.inputs.size()) / (options.bPairs ? 2 : 1));
    bool bFailed = false;
    const std::vector<ConversionJob> jobs = jobsFor(options, items, &reporter, bFailed);

    std::atomic<bool> anyFailed { bFailed };
    // Report lines come whole, one input's at a time, in the order the inputs finish.
    std::mutex reportMutex;
    const bool bBatch = jobs.size() > 1;
    auto convert = [&](int i) {
        const ConversionJob& job = jobs[size_t(i)];
        const ConversionResult result = Convert(job, options, inputs);
        reporter.Warned(job.input, result.warnings);
        if (result.Ok()) {
            if (!result.report.isEmpty()) {
                std::lock_guard<std::mutex> lock(reportMutex);
                std::fwrite(result.report.constData(), 1, size_t(result.report.size()), stdout);
                std::fflush(stdout);
            }
            reporter.Done(job.input);
        } else {
            reporter.Failed(result.failedName, result.reason);
            anyFailed = true;
        }
        // What the job freed in the arenas goes back before the next job is admitted.
        if (bBatch)
            MemoryBudget::GiveBackFreed();
    };
    // The jobs run on the program's pool, whose threads are made from one that blocks the
    // interrupting signals, so that the handler runs on this one, which makes no files of its own.
    // The decodes and encodes inside the jobs share the same pool, so a batch never runs more
    // threads than there are cores.
    const int nJobs = options.nJobs > 0 ? options.nJobs : ThreadPool::CoreCount();
    // HEVC encoders and decoders run threads of their own: a batch that writes or reads HEIC keeps one
    // pool thread for each job it runs at once and gives the other cores to the codecs.
    const bool bCodesHevc = std::any_of(jobs.begin(), jobs.end(), [&](const ConversionJob& job) {
        if (!job.output.isEmpty() && FormatFor(job.output, options).kind == StereoExport::Format::Heic)
            return true;
        for (const QByteArray& input : { job.input, job.right })
            if (!input.isEmpty() && input != "-" && SpatialHeic::IsHeif(headOf(input, 64)))
                return true;
        return false;
    });
    if (bCodesHevc) {
        const int nAtOnce = std::min({ nJobs, int(jobs.size()), kMostThreads });
        ThreadPool::ReserveForCodecs(ThreadPool::CoreCount() - nAtOnce, nAtOnce);
    }
    // In a batch, pictures and codec buffers are given back to the system when they are freed, rather
    // than kept in the allocator's arenas (one per thread), where they would count against the next
    // job. One conversion has no next job: it keeps the allocator's faster reuse.
    if (bBatch)
        MemoryBudget::PreferSystemBlocks();
    StagingFolder::BlockSignals(true);
    std::thread batch(
        [&] { (void)ThreadPool::ForEach(int(jobs.size()), convert, std::min(nJobs, kMostThreads)); });
    StagingFolder::BlockSignals(false);
    batch.join();
    return anyFailed ? kInputFailed : 0;
}

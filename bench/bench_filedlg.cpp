// The Open dialog on a folder of 1000 snapshots, beside a plain Qt file dialog on the same folder: each
// starts in the folder above, the folder's path is typed into the name box and Return pressed, and the
// figures run from that Return until the dialog is idle (the folder listed, its thumbnails written, the list
// laid out and painted, and the event loop quiet). A first visit finds no thumbnails, a second finds them
// all. Counters: the heap in use (mallinfo2) and the resident memory, grown at idle and still held after the
// dialog closed, in MB; cpu_s is the process's CPU time from Return to idle. Run under `xvfb-run -a` for a
// real X server (offscreen otherwise).
#include "IRFileDialog.h"
#include "app_bench_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kSnapshots = 1000;
using Clock = std::chrono::steady_clock;

struct S_Folder {
    S_Folder() {
        char pattern[] = "/tmp/vaz_bench_filedlg_XXXXXX";
        top = mkdtemp(pattern);
        snapshots = top / "snapshots";
        fs::create_directory(snapshots);
        const fs::path sample = fs::path(__FILE__).parent_path() / ".." / "samples" / "hotspot.dez";
        for (int i = 0; i < kSnapshots; ++i)
            fs::copy_file(sample, snapshots / ("s" + std::to_string(i) + ".dez"));
    }
    ~S_Folder() { fs::remove_all(top); }
    void RemoveThumbnails() const {
        for (const auto& e : fs::directory_iterator(snapshots))
            if (e.path().extension() == ".bmp") fs::remove(e.path());
    }
    void MakeThumbnails() const { cIRFileDialog::MakeThumbnails(snapshots.wstring()); }
    fs::path top, snapshots;
};

double HeapMB() {
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double CpuSeconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct S_Figures {
    double seconds = 0, cpu = 0;
    double heapAtIdle = 0, residentAtIdle = 0; // grown since before the dialog opened
    double heapAfter = 0, residentAfter = 0;   // still held after it closed
    bool ok = false;
};

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the event loop (from inside the dialog's own) until `done` holds and the user-interface thread has
// been quiet for `quietMs`, or 60 s passed. A tick every 10 ms reads the thread's CPU time: a tick that finds
// more than a millisecond spent since the one before marks the thread busy until then (a busy thread delays
// the tick, so it comes right after the work). `lastBusy` is when it was last busy.
bool WaitIdle(Clock::time_point& lastBusy, const std::function<bool()>& done, int quietMs = 300) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    double cpu = ThreadCpuSeconds();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = ThreadCpuSeconds();
        if (now - cpu > 1e-3) lastBusy = Clock::now();
        cpu = now;
    });
    tick.start(10);
    while (Clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (done() && Clock::now() - lastBusy > std::chrono::milliseconds(quietMs)) return true;
    }
    return false;
}

// The folder shown is `folder`, listed whole: every name in the model, the filter's matches in the view.
bool Shown(QFileDialog* d, const QString& folder, int visible) {
    if (QDir::cleanPath(d->directory().absolutePath()) != folder) return false;
    auto* model = d->findChild<QFileSystemModel*>();
    if (!model) return false;
    const QModelIndex root = model->index(folder);
    if (model->canFetchMore(root)) return false;
    QAbstractItemView* view = nullptr;
    for (auto* v : d->findChildren<QAbstractItemView*>())
        if (v->isVisible() && v->objectName() != QLatin1String("sidebar")) view = v;
    return view && view->model() && view->model()->rowCount(view->rootIndex()) >= visible;
}

// From the dialog shown in the folder above: types the folder's path, presses Return, waits until idle.
void Visit(QFileDialog* d, const S_Folder& folder, S_Figures& f, double heapBefore, double residentBefore) {
    const QString top = QString::fromStdString(folder.top.string());
    const QString target = QString::fromStdString(folder.snapshots.string());
    Clock::time_point lastBusy = Clock::now();
    if (!WaitIdle(lastBusy, [&] { return Shown(d, top, 1); })) return;
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return;
    edit->setText(target);
    const double cpu = CpuSeconds();
    const Clock::time_point start = Clock::now();
    lastBusy = start;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    if (!WaitIdle(lastBusy, [&] { return Shown(d, target, kSnapshots); })) return;
    f.seconds = std::chrono::duration<double>(lastBusy - start).count();
    f.cpu = CpuSeconds() - cpu;
    f.heapAtIdle = HeapMB() - heapBefore;
    f.residentAtIdle = ResidentMB() - residentBefore;
    f.ok = true;
}

// The program's Open dialog (thumbnails shown and made), as File > Open runs it.
S_Figures OpenDialogVisit(const S_Folder& folder) {
    S_Figures f;
    const double heap = HeapMB(), resident = ResidentMB();
    const std::wstring start = folder.top.wstring();
    {
        cIRFileDialog dlg(TRUE, FCIDM_SHVIEW_THUMBNAIL);
        dlg.m_bMakeThumbnails = true;
        dlg.m_ofn.lpstrInitialDir = start.c_str();
        QTimer::singleShot(0, [&] {
            if (!dlg.GetFileDialog()) return;
            Visit(dlg.GetFileDialog(), folder, f, heap, resident);
            dlg.GetFileDialog()->reject();
        });
        CString path;
        dlg.Ask(CString(L"Open"), L"bmp", L"Vazira-HX Series(*.bmp)\0*.bmp\0\0", path);
    }
    QCoreApplication::processEvents();
    f.heapAfter = HeapMB() - heap;
    f.residentAfter = ResidentMB() - resident;
    return f;
}

// A plain Qt file dialog (Qt's own, not the platform's) with the same filter.
S_Figures PlainDialogVisit(const S_Folder& folder) {
    S_Figures f;
    const double heap = HeapMB(), resident = ResidentMB();
    {
        QFileDialog dlg;
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setNameFilter(QStringLiteral("Vazira-HX Series(*.bmp)"));
        dlg.setDirectory(QString::fromStdString(folder.top.string()));
        QTimer::singleShot(0, [&] {
            Visit(&dlg, folder, f, heap, resident);
            dlg.reject();
        });
        dlg.exec();
    }
    QCoreApplication::processEvents();
    f.heapAfter = HeapMB() - heap;
    f.residentAfter = ResidentMB() - resident;
    return f;
}

void Report(benchmark::State& state, const std::function<S_Figures()>& visit,
            const std::function<void()>& prepare = {}) {
    S_Figures sum;
    for (auto _ : state) {
        if (prepare) prepare();
        const S_Figures f = visit();
        if (!f.ok) {
            state.SkipWithError("the dialog did not show the folder");
            return;
        }
        state.SetIterationTime(f.seconds);
        sum.cpu += f.cpu;
        sum.heapAtIdle += f.heapAtIdle;
        sum.residentAtIdle += f.residentAtIdle;
        sum.heapAfter += f.heapAfter;
        sum.residentAfter += f.residentAfter;
    }
    const double n = double(state.iterations());
    state.counters["cpu_s"] = sum.cpu / n;
    state.counters["heap_idle_MB"] = sum.heapAtIdle / n;
    state.counters["rss_idle_MB"] = sum.residentAtIdle / n;
    state.counters["heap_after_MB"] = sum.heapAfter / n;
    state.counters["rss_after_MB"] = sum.residentAfter / n;
}

void BM_OpenDialogFirstVisit(benchmark::State& state) {
    S_Folder folder;
    Report(
        state, [&] { return OpenDialogVisit(folder); }, [&] { folder.RemoveThumbnails(); });
}
BENCHMARK(BM_OpenDialogFirstVisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenDialogSecondVisit(benchmark::State& state) {
    S_Folder folder;
    folder.MakeThumbnails();
    Report(state, [&] { return OpenDialogVisit(folder); });
}
BENCHMARK(BM_OpenDialogSecondVisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same folder, thumbnails there, in Qt's plain dialog.
void BM_PlainQtDialogVisit(benchmark::State& state) {
    S_Folder folder;
    folder.MakeThumbnails();
    Report(state, [&] { return PlainDialogVisit(folder); });
}
BENCHMARK(BM_PlainQtDialogVisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The name box's blinking cursor would wake the idle dialog twice a second.
    QApplication::setCursorFlashTime(0);
    return RunBenchmarksInApplication(argc, argv);
}

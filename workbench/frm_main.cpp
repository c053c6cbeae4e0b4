/*
 * The workbench main window holds the script document and its editor, runs the script in
 * simulation or talks to a connected unit, and shows variables, debug output and status. The
 * editor holds only the current section: storeEditorText copies it back into document_ and
 * breakpoints_, and must run before any section switch, save, run start or whole-document read.
 * Four timers drive the window: simulated interval ticks during a run, simulated milliseconds, the
 * variable refresh or unit poll, and a delayed byte recount after edits. Step debugging waits in a
 * nested event loop in paused(), which answerPause ends. Unit transfers are bracketed by
 * beginTransfer and endTransfer, which rest the poll and hold off New, Open, starting a run and
 * closing.
 */
#include "workbench/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include "devicelink/core/unit_choice.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/unit_chooser.h"
#include "workbench/breakpoint_memory.h"
#include "workbench/code_editor.h"
#include "workbench/coding_page.h"
#include "workbench/core/code_download.h"
#include "workbench/core/document_file.h"
#include "workbench/core/script_document.h"
#include "workbench/core/script_file.h"
#include "workbench/core/script_metrics.h"
#include "workbench/core/variable_display.h"
#include "workbench/panel_colour.h"
#include "workbench/simulate_panel.h"

// The pictures live in this static library; a program must register them.
static void initWorkbenchResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, so it sits in this file-scope helper
    // that the constructor calls.
    Q_INIT_RESOURCE(workbench);
}

namespace tarvolink::workbench {

namespace {

constexpr char kTitle[] = "Tarvolink Control";
constexpr char kFileFilter[] = "Text Files (*.txt);;All Files (*)";
constexpr char kNoUnit[] = "No USB Hardware Connected";
constexpr char kUnitConnected[] = "USB Connected";
// Shown in the Help menu as "Version: 2.0%1", so 6 reads "Version: 2.06".
constexpr int kVersionMinor = 6;
// tmrByteBudget is single-shot and each edit restarts it, so fast typing causes one recount 300 ms
// after the last keystroke.
constexpr int kByteBudgetDelayMs = 300;
// A status note clears after 8 seconds unless a newer note has replaced it.
constexpr int kNoteShownMs = 8000;
const QColor kBannerNormalColour(11, 64, 130);
const QColor kBannerErrorColour(128, 0, 0);

// Script text, names and values are byte strings. Latin-1 maps each byte to exactly one character,
// so no byte is lost when shown, and toLatin1 turns edited text back into the same bytes.
QString latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// QFile::encodeName yields the same local 8-bit bytes Qt uses for the file, so std::filesystem
// opens the file the user picked; fromPath reverses this with decodeName.
std::filesystem::path toPath(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), static_cast<size_t>(encoded.size())));
}

QString fromPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Monotonic milliseconds for the unit poll's clock, so changes to the wall clock do not disturb
// its timing.
int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Builds the real dialogs; the window asks each of its questions through the prompts member.
Prompts Prompts::dialogs()
{
    Prompts p;
    p.openPath = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent, "Open", {}, kFileFilter); };
    p.savePath = [](QWidget* parent) {
        // Qt's own dialog appends ".txt" before it asks about replacing a
        // file; askSavePath asks again where a platform dialog does not.
        QFileDialog dialog(parent, "Save As", {}, kFileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("txt");
        // A cancelled dialog gives an empty string, which askSavePath treats as "do not save".
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    p.saveChanges = [](QWidget* parent, const QString& fileName) {
        QMessageBox box(QMessageBox::Question, kTitle, "Save changes?",
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setInformativeText(fileName.isEmpty() ? QStringLiteral("The new script has changes.") : fileName);
        box.setDefaultButton(QMessageBox::Save);
        // Save is the default button; any answer other than Save or Discard, such as closing the
        // box, counts as Cancel.
        const int answer = box.exec();
        if (answer == QMessageBox::Save)
            return SaveChanges::Save;
        if (answer == QMessageBox::Discard)
            return SaveChanges::Discard;
        return SaveChanges::Cancel;
    };
    p.message = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
    p.confirm = [](QWidget* parent, const QString& title, const QString& text) {
        // No is the default, so pressing Enter alone never confirms a replace, an open or a
        // delete.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // text is both the starting value and the result: it is overwritten only when the user pressed
    // OK, and the return value says whether they did.
    p.input = [](QWidget* parent, const QString& caption, const QString& prompt, QString& text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, text, &ok);
        if (ok)
            text = answer;
        return ok;
    };
    return p;
}

// session_ takes the locale's decimal point, as grids_ does below, so values are read and shown
// with the same separator. debugger_, simulation_ and readout_ are built on session_. unitPoll_
// gets the monotonic clock and a wait that keeps GUI events flowing until its condition holds or
// the time is up.
TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent),
      session_(*this, QLocale().decimalPoint().toStdString()),
      debugger_(session_, *this),
      simulation_(session_),
      readout_(session_.variables()),
      random_(std::random_device{}()),
      unitPoll_(steadyMs, [](int ms, const std::function<bool()>& done) { (void)link::pumpWaitUntil(ms, done); })
{
    // Registers the pictures before buildDebuggingPage creates the simulate panel that loads them.
    initWorkbenchResources();
    setWindowTitle(kTitle);
    setObjectName("frmMain");
    resize(1119, 722);
    grids_.decimalSeparator = QLocale().decimalPoint();

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    tabCode = new CodingPage;
    sciCode = tabCode->editor();
    // The shown section's text and breakpoints are stored before the clicked section replaces them
    // in the editor; otherwise its edits would be lost.
    connect(tabCode, &CodingPage::sectionClicked, this, [this](int section) {
        storeEditorText();
        showSection(section);
    });
    tabDebug = buildDebuggingPage();
    tabCode->setObjectName("tabCode");
    tabDebug->setObjectName("tabDebug");
    PageControl->addTab(tabCode, "Coding");
    PageControl->addTab(tabDebug, "Debugging");

    auto* bottomBar = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(6, 4, 6, 4);
    btnDebug = new QPushButton("  Debug", bottomBar);
    btnDebug->setObjectName("btnDebug");
    btnDebug->setMinimumWidth(110);
    btnDownload = new QPushButton("Send Code to Unit", bottomBar);
    btnDownload->setObjectName("btnDownload");
    // Shown only while a unit is connected; setConnected toggles it.
    btnDownload->setVisible(false);
    bottom->addWidget(btnDebug);
    bottom->addWidget(btnDownload);
    bottom->addStretch(1);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(PageControl, 1);
    column->addWidget(bottomBar);
    setCentralWidget(central);

    statusPanel0 = new QLabel(this);
    statusPanel0->setObjectName("statusPanel0");
    statusPanel0->setMinimumWidth(50);
    statusPanel0->setToolTip("Program image bytes the script needs");
    statusPanel1 = new QLabel(kNoUnit, this);
    statusPanel1->setObjectName("statusPanel1");
    statusPanel1->setFixedWidth(500);
    // showSectionNote and statusText find this label by the object name "statusNote", so the name
    // must stay.
    auto* note = new QLabel(this);
    note->setObjectName("statusNote");
    statusBar()->addWidget(statusPanel0);
    statusBar()->addWidget(statusPanel1);
    statusBar()->addWidget(note, 1);

    // Creates the actions that later lines use, such as menuVersion and menuAutoSave.
    buildMenus();

    tmrInterval = new QTimer(this);
    tmrInterval->setInterval(kIntervalMs);
    tmrMilliSeconds = new QTimer(this);
    tmrMilliSeconds->setInterval(kMilliSecondsMs);
    tmrUpdateVariables = new QTimer(this);
    tmrUpdateVariables->setInterval(kUpdateVariablesMs);
    // Single-shot: the edited handler restarts it on each edit, so it fires once,
    // kByteBudgetDelayMs after the last edit.
    tmrByteBudget = new QTimer(this);
    tmrByteBudget->setSingleShot(true);
    tmrByteBudget->setInterval(kByteBudgetDelayMs);
    tmrInterval->setObjectName("tmrInterval");
    tmrMilliSeconds->setObjectName("tmrMilliSeconds");
    tmrUpdateVariables->setObjectName("tmrUpdateVariables");
    tmrByteBudget->setObjectName("tmrByteBudget");
    connect(tmrInterval, &QTimer::timeout, this, &TfrmMain::tmrIntervalTimer);
    connect(tmrMilliSeconds, &QTimer::timeout, this, &TfrmMain::tmrMilliSecondsTimer);
    connect(tmrUpdateVariables, &QTimer::timeout, this, &TfrmMain::tmrUpdateVariablesTimer);
    connect(tmrByteBudget, &QTimer::timeout, this, &TfrmMain::updateByteBudget);
    // The same delayed timeout refreshes the breakpoint marks, because edits change which lines
    // hold code.
    connect(tmrByteBudget, &QTimer::timeout, this, &TfrmMain::showBreakpointMarks);
    // tmrInterval is not started here; showRunState starts it only while a run is on.
    tmrMilliSeconds->start();
    tmrUpdateVariables->start();

    connect(btnDebug, &QPushButton::clicked, this, &TfrmMain::btnDebugClick);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmMain::btnDownloadClick);
    // Each edit marks the document modified, updates the title (which shows the modified state)
    // and restarts the delayed recount.
    connect(sciCode, &CodeEditor::edited, this, [this] {
        document_.markModified();
        updateTitle();
        tmrByteBudget->start();
    });
    connect(sciCode, &CodeEditor::insertionRefused, this, [this](int length) {
        showSectionNote(QString("Not inserted: %1 more characters would pass the %2 characters one section holds")
                            .arg(length)
                            .arg(kSectionTextLimit));
    });
    // The editor's limit is the same kSectionTextLimit that the refusal note reports.
    sciCode->setByteLimit(kSectionTextLimit);
    connect(sciCode, &CodeEditor::breakpointsChanged, this, &TfrmMain::breakpointsEdited);

    // The zero-delay single shot shows the message once the event loop runs, after the window has
    // been built.
    if (!pnlSimulate->picturesLoaded())
        QTimer::singleShot(0, this, [this] { prompts.message(this, kTitle, "Resource error!"); });
    menuVersion->setText(QString("Version: 2.0%1").arg(kVersionMinor));
    setWindowIcon(QIcon(":/workbench/icon"));

    // Starts on a fresh document and run state, then fills the grids and the byte count panel.
    newDocument();
    refreshGrids();
    updateByteBudget();
}

TfrmMain::~TfrmMain()
{
    // Removes every connection from the link to this window, so no connectionChanged or
    // lineReceived signal reaches a window being destroyed.
    if (link_)
        link_->disconnect(this);
}

// Until this is called, unitConnected() is false and unit lines are not handled, so the window
// only simulates. The poll works on the link's port, and the terminal is closed with the window.
void TfrmMain::attachLink(link::DeviceLink& link, link::TfrmComms& terminal)
{
    link_ = &link;
    terminal_ = &terminal;
    unitPoll_.attach(link.port());
    connect(&link, &link::DeviceLink::connectionChanged, this, &TfrmMain::setConnected);
    connect(&link, &link::DeviceLink::lineReceived, this, &TfrmMain::handleLine);
}

void TfrmMain::attachUnitChooser(std::function<std::vector<link::PresentUnit>()> listing,
                                 link::PinnedTransport& transport)
{
    // Inserted at index 2, between the connection text and the note; each change of unit updates
    // the title.
    cbUnit = new link::UnitChooser(std::move(listing), transport, this);
    statusBar()->insertWidget(2, cbUnit);
    connect(cbUnit, &link::UnitChooser::changed, this, &TfrmMain::updateTitle);
    updateTitle();
}

void TfrmMain::buildMenus()
{
    QMenu* file = menuBar()->addMenu("File");
    menuNew = file->addAction("&New", QKeySequence(Qt::CTRL | Qt::Key_N), this, &TfrmMain::menuNewClick);
    menuOpen = file->addAction("&Open", QKeySequence(Qt::CTRL | Qt::Key_O), this, &TfrmMain::menuOpenClick);
    file->addSeparator();
    menuSave = file->addAction("&Save", QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { (void)menuSaveClick(); });
    // Ctrl+A is bound to Save As here.
    menuSaveAs =
        file->addAction("Save &As", QKeySequence(Qt::CTRL | Qt::Key_A), this, [this] { (void)menuSaveAsClick(); });
    file->addSeparator();
    menuExit = file->addAction("E&xit", this, &TfrmMain::menuExitClick);
    file->addSeparator();
    // The separator line after Exit carries Ctrl+Alt+D; a separator cannot
    // take a shortcut here, so the window holds an action that can.
    menuDebugTerminal = new QAction("Debug terminal", this);
    menuDebugTerminal->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    menuDebugTerminal->setShortcutContext(Qt::WindowShortcut);
    connect(menuDebugTerminal, &QAction::triggered, this, &TfrmMain::showDebugTerminal);
    // Added to the window rather than to a menu, so Ctrl+Alt+D works anywhere in the window with
    // the WindowShortcut context.
    addAction(menuDebugTerminal);

    QMenu* options = menuBar()->addMenu("Options");
    menuAutoSave = options->addAction("Auto Save");
    menuAutoSave->setCheckable(true);
    menuAutoSave->setChecked(false);

    QMenu* program = menuBar()->addMenu("Program");
    menuDebug = program->addAction("Start/Stop &Debugging", this, &TfrmMain::btnDebugClick);
    program->addSeparator();
    actContinue = program->addAction("Co&ntinue", QKeySequence(Qt::Key_F5), this, &TfrmMain::debugContinue);
    actStep = program->addAction("S&tep", QKeySequence(Qt::Key_F10), this, &TfrmMain::debugStep);
    actRunToCursor =
        program->addAction("&Run to Cursor", QKeySequence(Qt::CTRL | Qt::Key_F10), this, &TfrmMain::debugRunToCursor);
    actPause =
        program->addAction("&Pause", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Pause), this, &TfrmMain::debugPause);
    actStop = program->addAction("St&op", QKeySequence(Qt::SHIFT | Qt::Key_F5), this, &TfrmMain::debugStop);
    actToggleBreakpoint =
        program->addAction("Toggle &Breakpoint", QKeySequence(Qt::Key_F9), this, &TfrmMain::toggleBreakpointAtCaret);
    program->addSeparator();
    tbDebug = addToolBar("Debug");
    tbDebug->setObjectName("tbDebug");
    tbDebug->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The toolbar shares the menu's action objects, so updateDebugActions enables or disables both
    // at once.
    tbDebug->addActions({actContinue, actStep, actRunToCursor, actPause, actStop, actToggleBreakpoint});
    menuDownload = program->addAction("Send &Code to Unit", this, &TfrmMain::btnDownloadClick);
    menuDeleteCode = program->addAction("Delete All Code on Unit", this, &TfrmMain::menuDeleteCodeClick);
    program->addSeparator();
    menuUpgradeFirmware = program->addAction("Upgrade &Firmware", this, &TfrmMain::menuUpgradeFirmwareClick);
    // The three unit actions start disabled; setConnected enables them while a unit is connected.
    for (QAction* a : {menuDownload, menuDeleteCode, menuUpgradeFirmware})
        a->setEnabled(false);

    QMenu* help = menuBar()->addMenu("Help");
    menuVersion = help->addAction("Version");
    help->addSeparator();
    menuWebAddress = help->addAction("www.tarvolink.example");

    const std::pair<QAction*, const char*> names[] = {
        {menuNew, "menuNew"},
        {menuOpen, "menuOpen"},
        {menuSave, "menuSave"},
        {menuSaveAs, "menuSaveAs"},
        {menuExit, "menuExit"},
        {menuDebugTerminal, "menuDebugTerminal"},
        {menuAutoSave, "menuAutoSave"},
        {menuDebug, "menuDebug"},
        {menuDownload, "menuDownload"},
        {menuDeleteCode, "menuDeleteCode"},
        {menuUpgradeFirmware, "menuUpgradeFirmware"},
        {menuVersion, "menuVersion"},
        {menuWebAddress, "menuWebAddress"},
        {actContinue, "actContinue"},
        {actStep, "actStep"},
        {actRunToCursor, "actRunToCursor"},
        {actPause, "actPause"},
        {actStop, "actStop"},
        {actToggleBreakpoint, "actToggleBreakpoint"},
    };
    for (const auto& [action, name] : names)
        action->setObjectName(name);
}

QWidget* TfrmMain::buildDebuggingPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Horizontal, page);

    PageControl1 = new QTabWidget(splitter);
    PageControl1->setObjectName("PageControl1");
    PageControl1->addTab(grids_.sgridVariables, "System Variables");
    PageControl1->addTab(grids_.sgridUserVariables, "User Variables");
    PageControl1->addTab(grids_.sgridUserStrings, "User Strings");
    PageControl1->addTab(grids_.sgridSystemStrings, "System Strings");
    // This grid passes a 1-based row, and sgridVariablesDblClick subtracts the 1 again. The other
    // grids edit through editGridValue instead.
    connect(grids_.sgridVariables, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { sgridVariablesDblClick(index.row() + 1, index.column()); });
    // Every grid offers the watch context menu, one entry per named slot.
    for (QTableView* grid : grids_.views()) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QTableView::customContextMenuRequested, this,
                [this, grid](const QPoint& position) { showGridMenu(grid, position); });
        if (grid != grids_.sgridVariables)
            connect(grid, &QTableView::doubleClicked, this,
                    [this, grid](const QModelIndex& index) { editGridValue(grid, index.row()); });
    }

    auto* right = new QWidget(splitter);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    memoDebug = new DebugOutput(right);
    memoDebug->setObjectName("memoDebug");
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    memoDebug->setFont(mono);
    rightColumn->addWidget(memoDebug, 1);

    pnlSimulate = new SimulatePanel(right);
    connect(pnlSimulate, &SimulatePanel::shakeRequested, this, &TfrmMain::shake);
    connect(pnlSimulate, &SimulatePanel::triggerRequested, this,
            [this](Trigger trigger, const std::string& from, const std::string& message) {
                simulation_.simulate(trigger, from, message);
            });
    connect(pnlSimulate, &SimulatePanel::tripRequested, this, [this](bool start) {
        // Starting or stopping the trip acts directly on the variable store.
        if (start)
            refresh_.startTrip(store());
        else
            refresh_.stopTrip(store());
    });
    rightColumn->addWidget(pnlSimulate);
    pnlNSimulate = new QFrame(right);
    pnlNSimulate->setObjectName("pnlNSimulate");
    pnlNSimulate->setAutoFillBackground(true);
    pnlNSimulate->setMinimumHeight(80);
    auto* banner = new QVBoxLayout(pnlNSimulate);
    lblHardwareConnected = new QLabel(latin1(kBannerNormal), pnlNSimulate);
    lblHardwareConnected->setObjectName("lblHardwareConnected");
    lblHardwareConnected->setAlignment(Qt::AlignCenter);
    lblHardwareConnected->setWordWrap(true);
    QFont big = lblHardwareConnected->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    lblHardwareConnected->setFont(big);
    QPalette white = lblHardwareConnected->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblHardwareConnected->setPalette(white);
    banner->addWidget(lblHardwareConnected);
    setPanelColour(pnlNSimulate, kBannerNormalColour);
    // The banner stays hidden until setConnected swaps it in for the simulate panel.
    pnlNSimulate->setVisible(false);
    rightColumn->addWidget(pnlNSimulate);

    splitter->addWidget(PageControl1);
    splitter->addWidget(right);
    // Stretch factors 5:6 share later resizing; 470 and 640 pixels set the initial split.
    splitter->setStretchFactor(0, 5);
    splitter->setStretchFactor(1, 6);
    splitter->setSizes({470, 640});
    row->addWidget(splitter);
    return page;
}

// ---- Document ----

void TfrmMain::storeEditorText()
{
    // document_ and breakpoints_ hold every other section, but the current section's latest text
    // and breakpoint lines live only in the editor until this copies them back.
    document_.setCurrentText(sciCode->bytes());
    breakpoints_.setLines(document_.currentSection(), sciCode->breakpointLines());
}

void TfrmMain::selectSection(const QString& name)
{
    storeEditorText();
    // The name is mapped to a section number. An unknown name goes to showSection like any other
    // number, which then changes only the highlight if the document ends with a negative current
    // section.
    showSection(sectionForName(name.toStdString()));
}

// If the document's current section is negative after the set, only the tab highlight changes and
// the editor keeps its text. Otherwise the editor gets that section's text and breakpoints.
void TfrmMain::showSection(int section)
{
    document_.setCurrentSection(section);
    tabCode->highlightSection(document_.currentSection());
    if (document_.currentSection() < 0)
        return;
    sciCode->setBytes(document_.sectionText(section));
    sciCode->setBreakpointLines(breakpoints_.lines(section));
    showBreakpointMarks();
    // setBytes replaced the text, so a pause in the section now shown gets its current-line mark
    // back.
    if (pauseShown_ && debugger_.pausePlace() && debugger_.pausePlace()->section == section)
        sciCode->markCurrentLine(debugger_.pausePlace()->sourceLine);
}

// Stops any run and returns the variables to a fresh store, with user names cleared, the trip
// stopped and TRIP_STATUS 0. It also empties the session's sections and removes every watch, so a
// new or opened document starts with nothing from the last one.
void TfrmMain::resetRun()
{
    stopRun();
    session_.clearUserNames();
    store() = engine::VariableStore{};
    refresh_.stopTrip(store());
    store().setNumber(engine::TRIP_STATUS, 0);
    refreshGrids();
    session_.setSections({});
    // Loops over a copy because removeWatch changes the list that watches() returns.
    for (const std::string& name : std::vector<std::string>(debugger_.watches()))
        (void)debugger_.removeWatch(name);
}

void TfrmMain::newDocument()
{
    resetRun();
    document_.makeNew();
    breakpoints_.clear();
    showSection(document_.currentSection());
    updateTitle();
    QCoreApplication::processEvents();
    PageControl->setCurrentWidget(tabCode);
    updateByteBudget();
}

void TfrmMain::openDocument()
{
    stopRun();
    // The editor text is stored first, because a cancelled dialog redisplays STARTUP, which would
    // otherwise drop the shown section's edits.
    storeEditorText();
    const QString path = prompts.openPath(this);
    if (path.isEmpty()) {
        showSection(engine::STARTUP);
        return;
    }
    (void)openDocumentFile(path);
}

// The file is read and every question asked before anything changes. A missing file, a file
// without section markers, or overlong sections the user will not cut each end here with the
// document untouched and STARTUP shown. Only then is the run reset, the document replaced and its
// remembered breakpoints loaded. Returns true once the document was replaced, even if reading
// stopped early.
bool TfrmMain::openDocumentFile(const QString& path)
{
    OpenCandidate read = readForOpening(toPath(path));
    if (read.outcome == OpenOutcome::CannotOpen) {
        prompts.message(this, kTitle, "Cannot open " + path + ": the file is missing, unreadable or not a file.");
        showSection(engine::STARTUP);
        return false;
    }
    if (read.asksNotAScript()) {
        const QString text = QString("%1 holds no section marker (such as %2): it is not a script file.\n\n"
                                     "Open it anyway as a new, untitled script? The file itself is left as it is.")
                                 .arg(path, latin1(kSectionMarkers[0]));
        if (!prompts.confirm(this, "Open", text)) {
            showSection(engine::STARTUP);
            return false;
        }
    }
    if (read.asksCutOverlong()) {
        const QString text = QString("%1 holds sections longer than the %2 characters a section can hold: %3.\n\n"
                                     "Open it with these sections cut to %2 characters?")
                                 .arg(path)
                                 .arg(kSectionTextLimit)
                                 .arg(latin1(read.overlongSummary()));
        if (!prompts.confirm(this, "Open", text)) {
            showSection(engine::STARTUP);
            return false;
        }
    }
    resetRun();
    const OpenOutcome opened = document_.open(std::move(read));
    loadBreakpoints();
    showSection(document_.currentSection());
    updateTitle();
    // A read that stopped early still opens what was read; the message follows, once the partial
    // text is on screen.
    if (opened == OpenOutcome::ReadFailed)
        prompts.message(this, kTitle, "Reading " + path + " stopped early; the part read is shown.");
    updateByteBudget();
    return true;
}

bool TfrmMain::saveDocument(const QString& path)
{
    return writeDocument(toPath(path));
}

// Both Saved and SavedInPlace count as success. Any other outcome reports the path in the result
// with its reason and leaves the title and remembered breakpoints unchanged. Breakpoints are
// remembered under the file name only after a successful write.
bool TfrmMain::writeDocument(const std::filesystem::path& path)
{
    storeEditorText();
    const SaveResult result = document_.saveTo(path);
    if (result.outcome != SaveOutcome::Saved && result.outcome != SaveOutcome::SavedInPlace) {
        prompts.message(this, kTitle,
                        "Cannot save " + fromPath(result.path) + ": " + latin1(saveFailureReason(result.outcome)) +
                            ".");
        return false;
    }
    updateTitle();
    saveBreakpoints();
    return true;
}

bool TfrmMain::saveUnderAskedPath()
{
    const QString path = askSavePath();
    // An empty path, from a cancelled dialog or a declined replace, returns false without saving.
    return !path.isEmpty() && saveDocument(path);
}

bool TfrmMain::saveToOwnFileOrAsk()
{
    // WriteOwnFile means the document has a file of its own to write; otherwise the user is asked
    // for a path as with Save As.
    if (document_.saveStep() == SaveStep::WriteOwnFile)
        return writeDocument(document_.path());
    return saveUnderAskedPath();
}

QString TfrmMain::askSavePath()
{
    const QString chosen = prompts.savePath(this);
    if (chosen.isEmpty())
        return {};
    // symlink_status makes a dangling symlink count as an existing file. If the status cannot be
    // read, the file type is none, which exists() reports as false.
    const SaveTarget target = saveTargetFor(toPath(chosen), [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    });
    const QString path = fromPath(target.path);
    if (target.askReplace && !prompts.confirm(this, "Save As", path + " already exists.\nDo you want to replace it?"))
        return {};
    return path;
}

QString TfrmMain::fileName() const
{
    return fromPath(document_.path());
}

void TfrmMain::updateTitle()
{
    // With a chooser attached, the title also names the chosen unit; without one, the unit part is
    // empty.
    const std::string unit = cbUnit ? cbUnit->state().titleName() : std::string();
    setWindowTitle(QFile::decodeName(QByteArray::fromStdString(link::titleWithUnit(document_.title(), unit))));
}

// true means go ahead: there was nothing to save, the user chose Discard, or the save succeeded. A
// cancelled dialog or a failed save keeps the user where they are.
bool TfrmMain::askToSaveChanges()
{
    if (document_.leaveStep() == LeaveStep::Leave)
        return true;
    switch (leaveActionFor(prompts.saveChanges(this, fileName()))) {
    case LeaveAction::SaveFirst:
        return menuSaveClick();
    case LeaveAction::Leave:
        return true;
    case LeaveAction::Stay:
        break;
    }
    return false;
}

void TfrmMain::menuNewClick()
{
    if (refusedDuringTransfer("No new document"))
        return;
    if (askToSaveChanges())
        newDocument();
}

void TfrmMain::menuOpenClick()
{
    if (refusedDuringTransfer("No file opened"))
        return;
    if (askToSaveChanges())
        openDocument();
}

// While the poll reports a transfer running, the action is refused with a note made from `refused`
// and the reason, and the caller returns at once.
bool TfrmMain::refusedDuringTransfer(const QString& refused)
{
    if (!unitPoll_.transferRunning())
        return false;
    showSectionNote(refused + ": a transfer to the unit is running; try again when it has finished");
    return true;
}

bool TfrmMain::menuSaveClick()
{
    // Any run is ended before the document is written.
    stopRun();
    return saveToOwnFileOrAsk();
}

bool TfrmMain::menuSaveAsClick()
{
    stopRun();
    return saveUnderAskedPath();
}

void TfrmMain::menuExitClick()
{
    close();
}

// With no file of its own yet, this asks for a path just as Save does.
void TfrmMain::autoSave()
{
    (void)saveToOwnFileOrAsk();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // closeStep picks one of three stages. A running section is stopped first and the close
    // retried. A running transfer hands the close to the poll, and endTransfer reissues it with
    // CloseNow. Otherwise the user is asked about unsaved changes.
    switch (closeStep(session_.sectionRunning(), unitPoll_.transferRunning())) {
    case CloseStep::EndRunFirst:
        // closing_ makes waitMs return at once, so a script waiting in WAIT lets the stop
        // complete.
        closing_ = true;
        stopRun();
        event->ignore();
        // The close is retried on the next event loop turn, after the stopped run has unwound.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    case CloseStep::AfterTransfer:
        unitPoll_.closeAfterTransfer();
        event->ignore();
        return;
    case CloseStep::LeaveDocument:
        break;
    }
    // The text and breakpoints are stored even if the user then cancels, so the remembered
    // breakpoints match the editor either way.
    storeEditorText();
    saveBreakpoints();
    if (!askToSaveChanges()) {
        closing_ = false;
        // A close asked for inside a transfer left the poll off (endTransfer
        // does not restart it while closing).
        if (!tmrUpdateVariables->isActive())
            tmrUpdateVariables->start();
        event->ignore();
        return;
    }
    closing_ = true;
    stopRun();
    // Once the close is accepted, both always-running timers stop, so no refresh or simulated time
    // reaches the closing window.
    tmrUpdateVariables->stop();
    tmrMilliSeconds->stop();
    if (terminal_)
        terminal_->close();
    event->accept();
}

// ---- Debugging ----

bool TfrmMain::isDebugging() const
{
    return run_.isRunning();
}

void TfrmMain::stopDebugging()
{
    stopRun();
}

void TfrmMain::scriptErrorAt(const ScriptErrorPlace& place)
{
    // The offending source line goes to the output when the session finds one; the error is marked
    // in the editor either way.
    const std::string source = session_.errorSourceLine(place);
    if (!source.empty())
        appendDebugLine(source);
    markScriptError(place);
}

// Ends the run and the simulation and drops any pending stop-on-entry or pause request. A pause
// being shown is answered with Stop, so the nested loop in paused() returns. The buttons and
// interval timer then show the stopped state.
void TfrmMain::stopRun()
{
    run_.stop();
    simulation_.stopDebugging();
    debugger_.setStopOnEntry(false);
    debugger_.cancelPauseRequest();
    if (pauseShown_)
        answerPause(Resume{ResumeKind::Stop});
    showRunState();
}

void TfrmMain::showRunState()
{
    const bool running = run_.isRunning();
    if (running)
        tmrInterval->start();
    else
        tmrInterval->stop();
    pnlSimulate->setRunning(running);
    // The button's caption comes from the run state.
    btnDebug->setText(latin1(run_.caption()));
    updateDebugActions();
}

void TfrmMain::btnDebugClick()
{
    // A run would rebuild the image a transfer is sending; stopping one stays possible.
    if (!isDebugging() && refusedDuringTransfer("Debugging not started"))
        return;
    // Auto Save and the editor-text store run before run_.click, so they happen whether this click
    // starts or stops a run.
    if (menuAutoSave->isChecked())
        autoSave();
    storeEditorText();
    PageControl->setCurrentWidget(tabDebug);
    switch (run_.click(session_.sectionRunning())) {
    case DebugClick::Stopped:
        stopRun();
        return;
    case DebugClick::SectionWaiting:
        showSectionNote("Debugging not started: a section is still waiting (WAIT); start again when it has ended");
        return;
    // Only on a start: clear the old error marker and the pause snapshot, push the breakpoints,
    // start the program and set the clock variables from local time.
    case DebugClick::Started:
        break;
    }
    showRunState();
    sciCode->clearErrorMarker();
    pauseSnapshot_.clear();
    applyBreakpoints();
    (void)session_.startProgram();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form; it writes into `local` instead of a shared static
    // buffer.
    localtime_r(&now, &local);
    setClockVariables(store(), local);
}

void TfrmMain::tmrIntervalTimer()
{
    // A tick can pump events (waitMs does while a script waits), so this timer can fire again
    // inside it; the flag drops those nested timeouts.
    if (tickInProgress_)
        return;
    tickInProgress_ = true;
    // Simulated ticks run only without a unit; a Failed tick ends the run.
    if (!unitConnected() && simulation_.intervalTick() == RunOutcome::Failed)
        stopRun();
    tickInProgress_ = false;
}

void TfrmMain::tmrMilliSecondsTimer()
{
    if (pauseShown_)
        return;  // simulated time stands still while paused
    // Simulated time advances by kMilliSecondsMs per timeout, so it stops whenever the timer
    // stops.
    simulation_.addMilliseconds(kMilliSecondsMs);
}

void TfrmMain::tmrUpdateVariablesTimer()
{
    // With a unit, the poll reads values from it. Without one, and only during an unpaused run,
    // refresh_ updates the store from the slider positions and random numbers. The grids are
    // redrawn on every timeout either way.
    if (unitConnected()) {
        // Not before setConnected() has taken the unit: its terminal clear
        // would wipe the poll's echo.
        if (lastDeviceState_ == true)
            (void)unitPoll_.poll(terminalShown());
    } else if (run_.isRunning() && !pauseShown_) {
        refresh_.tick(store(), pnlSimulate->sliderPositions(),
                      [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); });
    }
    refreshGrids();
}

void TfrmMain::shake(int position)
{
    const ShakeResult result = simulation_.shake(position);
    // A failed shake ends the run; Busy means the shake was queued behind the running section.
    if (result.outcome == RunOutcome::Failed)
        stopRun();
    else if (result.outcome == RunOutcome::Busy)
        showSectionNote("Shake queued: it runs when the running section has ended");
}

void TfrmMain::showLed(int state)
{
    // ledPictureChanges decides whether the new state needs another picture; if not, the stored
    // state and picture stay as they are.
    if (!ledPictureChanges(ledState_, state))
        return;
    ledState_ = state;
    pnlSimulate->showLed(state);
}

void TfrmMain::refreshGrids()
{
    // While paused, the grids also get the snapshot taken when the previous pause was resumed.
    grids_.refresh(store(), session_.names(), pauseShown_ ? &pauseSnapshot_ : nullptr);
    followLed();
}

void TfrmMain::followLed()
{
    // The picture shows LED as the store holds it, whoever wrote it last (a
    // run, a new or opened document, the grid's edit box).
    const int32_t state = engine::toInt(store().number(engine::LED));
    // Nothing happens when the picture would not change. Otherwise the picture is updated and the
    // engine is told which state is shown.
    if (!ledPictureChanges(ledState_, state))
        return;
    showLed(static_cast<int>(state));
    session_.engine().setShownLed(static_cast<int>(state));
}

void TfrmMain::sgridVariablesDblClick(int row, int column)
{
    // row is 1-based, so the grid's first row (index 0, row 1) is slot 0. Rows past the system
    // slots are ignored.
    const int slot = row - 1;
    if (slot < 0 || slot >= engine::kSystemNumericSlots)
        return;
    editNumber(slot, grids_.variables()->cell(slot, column));
}

void TfrmMain::editGridValue(QTableView* grid, int row)
{
    // Rows without a slot are ignored. Numbers are edited as text formatted with the grids'
    // decimal separator, and strings as Latin-1 text.
    const std::optional<GridSlot> at = grids_.slotAt(grid, row);
    if (!at)
        return;
    if (!at->isString) {
        editNumber(at->slot, latin1(formatValue(store().number(at->slot), grids_.decimalSeparator.toStdString())));
        return;
    }
    const QString before = latin1(store().string(at->slot));
    QString text = before;
    // Cancelling, or confirming unchanged text, leaves the store untouched.
    if (!prompts.input(this, "Debug", "Please enter new value for " + latin1(session_.names().stringName(at->slot)),
                       text) ||
        text == before)
        return;
    store().setString(at->slot, text.toLatin1().toStdString());
    refreshGrids();
}

void TfrmMain::editNumber(int slot, const QString& before)
{
    QString text = before;
    // Cancelling, or confirming unchanged text, does nothing. Text that readEditedValue rejects
    // shows "Invalid value!" and leaves the slot as it was.
    if (!prompts.input(this, "Debug", "Please enter new value for " + latin1(session_.names().numericName(slot)),
                       text) ||
        text == before)
        return;
    float value = 0;
    if (!readEditedValue(text.toLatin1().toStdString(), grids_.decimalSeparator.toStdString(), value)) {
        prompts.message(this, kTitle, "Invalid value!");
        return;
    }
    store().setNumber(slot, value);
    refreshGrids();
}

// ---- Step debugging ----

Resume TfrmMain::paused(const PausePlace& place)
{
    // pauseShown_ freezes simulated time and the variable refresh, and sets which debug commands
    // are enabled, until the answer arrives.
    pauseShown_ = true;
    // Clears any answer left over, so an answer from an earlier pause is never reused.
    resume_.reset();
    showPause(place);
    // The window stays live; simulated time stands still (see the timers). A
    // loop of its own, so the program's quit ends the pause too (as a Stop).
    QEventLoop loop;
    pauseLoop_ = &loop;
    // The nested loop keeps the window live until answerPause quits it. If the loop ends without
    // an answer (the program quitting), the pause resolves as Stop.
    loop.exec();
    pauseLoop_ = nullptr;
    const Resume resume = resume_.value_or(Resume{ResumeKind::Stop});
    resume_.reset();
    pauseShown_ = false;
    sciCode->clearCurrentLine();
    // The store as it is at resume is kept in pauseSnapshot_, which refreshGrids passes to the
    // grids during the next pause.
    pauseSnapshot_.take(store());
    updateDebugActions();
    return resume;
}

void TfrmMain::showPause(const PausePlace& place)
{
    // A pause in another section first stores the editor and shows that section, so the right line
    // is marked.
    if (isSectionNumber(place.section) && place.section != document_.currentSection()) {
        storeEditorText();
        showSection(place.section);
    }
    // A Step pause leaves the current page in front; any other stop reason brings the Coding page
    // forward.
    if (place.reason != StopReason::Step)
        PageControl->setCurrentWidget(tabCode);
    sciCode->markCurrentLine(place.sourceLine);
    refreshGrids();
    const std::vector<std::string> report = pauseReport(place);
    for (const std::string& line : report)
        appendDebugLine(line);
    showSectionNote(latin1(report.front()));
    updateDebugActions();
}

void TfrmMain::resumeWith(ResumeKind kind)
{
    if (!pauseShown_)
        return;
    // Run to Cursor targets the caret line of the section being shown, which need not be the
    // paused one.
    Resume resume{kind};
    if (kind == ResumeKind::RunToCursor) {
        resume.section = document_.currentSection();
        resume.sourceLine = sciCode->caretLine();
    }
    answerPause(resume);
}

void TfrmMain::answerPause(Resume resume)
{
    // The answer is stored before the loop quits, so paused() reads it when exec returns. Without
    // a loop the answer is only kept, and the next paused() clears it.
    resume_ = resume;
    if (pauseLoop_)
        pauseLoop_->quit();
}

void TfrmMain::updateDebugActions()
{
    // stepCommandsFor turns the running and paused states into the enabled state of each command.
    const StepCommands on = stepCommandsFor(isDebugging(), pauseShown_);
    actContinue->setEnabled(on.continueRun);
    actStep->setEnabled(on.step);
    actRunToCursor->setEnabled(on.runToCursor);
    actPause->setEnabled(on.pause);
    actStop->setEnabled(on.stop);
}

void TfrmMain::debugContinue()
{
    // F5 resumes a pause, or starts a run when none is on; during an unpaused run it does nothing.
    if (pauseShown_)
        resumeWith(ResumeKind::Continue);
    else if (!isDebugging())
        btnDebugClick();
}

void TfrmMain::debugStep()
{
    if (pauseShown_) {
        resumeWith(ResumeKind::Step);
        return;
    }
    if (isDebugging())
        return;
    // When idle, stepping starts a run that stops at its entry. If the start is refused, the flag
    // is cleared so the next run does not stop at its entry.
    debugger_.setStopOnEntry(true);
    btnDebugClick();
    if (!isDebugging())
        debugger_.setStopOnEntry(false);
}

void TfrmMain::debugRunToCursor()
{
    resumeWith(ResumeKind::RunToCursor);
}

void TfrmMain::debugPause()
{
    // Only asks the debugger to pause; nothing is asked when no run is on or a pause is already
    // shown.
    if (isDebugging() && !pauseShown_)
        debugger_.requestPause();
}

void TfrmMain::debugStop()
{
    if (isDebugging() || pauseShown_)
        stopRun();
}

void TfrmMain::toggleBreakpointAtCaret()
{
    sciCode->toggleBreakpoint(sciCode->caretLine());
}

BreakpointSet TfrmMain::breakpoints() const
{
    // A copy with the editor's current lines, so the live breakpoints are included without
    // changing breakpoints_.
    BreakpointSet set = breakpoints_;
    set.setLines(document_.currentSection(), sciCode->breakpointLines());
    return set;
}

void TfrmMain::showBreakpointMarks()
{
    // codeLines finds the lines that hold code, which the editor uses to show which breakpoints
    // are active. Skipped when there are no breakpoints.
    if (!sciCode->breakpointLines().empty())
        sciCode->showActiveBreakpoints(codeLines(sciCode->bytes()));
}

void TfrmMain::breakpointsEdited()
{
    showBreakpointMarks();
    breakpoints_.setLines(document_.currentSection(), sciCode->breakpointLines());
    // During a run the new lines reach the debugger at once; they are always remembered for the
    // file.
    if (isDebugging())
        applyBreakpoints();
    saveBreakpoints();
}

void TfrmMain::applyBreakpoints()
{
    // Every section is sent, and an empty set is sent too, so removed breakpoints are cleared in
    // the debugger. Only lines that hold code are sent as active. The shown section's lines are
    // checked against the editor's text, which can be newer than the document's.
    for (int section = 0; section < engine::kSectionCount; ++section) {
        const std::vector<int>& lines = breakpoints_.lines(section);
        if (lines.empty()) {
            debugger_.setBreakpoints(section, {});
            continue;
        }
        const std::string text =
            section == document_.currentSection() ? sciCode->bytes() : document_.sectionText(section);
        debugger_.setBreakpoints(section, splitByCode(lines, codeLines(text)).active);
    }
}

void TfrmMain::loadBreakpoints()
{
    breakpoints_.clear();
    // An untitled document has no remembered breakpoints, so it starts with none.
    if (!document_.path().empty())
        breakpoints_ = rememberedBreakpoints(fileName());
}

void TfrmMain::saveBreakpoints()
{
    if (!document_.path().empty())
        rememberBreakpoints(fileName(), breakpoints());
}

void TfrmMain::showGridMenu(QTableView* grid, const QPoint& position)
{
    // Slots without a name, whether free or unnamed system slots, get no menu. The check mark
    // shows whether the name is watched already, and toggling it adds or removes the watch.
    const std::optional<GridSlot> at = grids_.slotAt(grid, grid->indexAt(position).row());
    if (!at)
        return;
    const VariableNameTable& names = session_.names();
    const std::string name(at->isString ? names.stringName(at->slot) : names.numericName(at->slot));
    if (name.empty())
        return;
    QMenu menu(this);
    QAction* watch = menu.addAction("Break when " + latin1(name) + " changes");
    watch->setObjectName("actWatch");
    watch->setCheckable(true);
    const std::vector<std::string>& watched = debugger_.watches();
    watch->setChecked(std::find(watched.begin(), watched.end(), name) != watched.end());
    connect(watch, &QAction::toggled, this, [this, name](bool on) { setWatch(name, on); });
    menu.exec(grid->viewport()->mapToGlobal(position));
}

void TfrmMain::setWatch(const std::string& name, bool on)
{
    if (!on) {
        (void)debugger_.removeWatch(name);
        return;
    }
    // Adding a watch for a name the program does not have gives a note and no watch.
    if (debugger_.addWatch(name) == WatchOutcome::NoSuchName)
        showSectionNote("No watch: the program has no variable " + latin1(name));
}

// ---- SessionHost ----

void TfrmMain::appendDebugLine(std::string_view line)
{
    memoDebug->appendLine(latin1(line));
}

void TfrmMain::waitMs(uint32_t ms)
{
    // Ends early when debugging stops or the window closes, so no wait keeps
    // a stopped run (or the program's end) waiting.
    if (!isDebugging() || closing_)
        return;
    (void)link::pumpWaitUntil(static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)),
                              [this] { return closing_ || !isDebugging(); });
}

void TfrmMain::beforeProgramStart()
{
    // The session gets the sections with the editor's latest text, so the run uses what the user
    // sees.
    storeEditorText();
    session_.setSections(document_.sections());
}

void TfrmMain::clearDebugOutput()
{
    memoDebug->clearLines();
}

// ---- Device ----

bool TfrmMain::unitConnected() const
{
    return link_ && link_->isConnected();
}

void TfrmMain::setConnected(bool connected)
{
    // Repeated reports of the same state are ignored. A change swaps the simulate panel for the
    // banner, shows Send Code and enables the unit actions while connected.
    if (lastDeviceState_ == connected)
        return;
    lastDeviceState_ = connected;
    pnlSimulate->setVisible(!connected);
    pnlNSimulate->setVisible(connected);
    btnDownload->setVisible(connected);
    for (QAction* a : {menuDownload, menuDeleteCode, menuUpgradeFirmware})
        a->setEnabled(connected);
    statusPanel1->setText(connected ? kUnitConnected : kNoUnit);
    if (connected) {
        showBanner();
        if (terminal_)
            terminal_->clear();
        // The first poll follows the clear at once, so the terminal starts
        // with its echo; none while a transfer keeps the poll resting.
        if (tmrUpdateVariables->isActive()) {
            unitPoll_.forgetOwed();
            (void)unitPoll_.poll(terminalShown());
            // Restarting the active timer makes the next poll come a full period after this one.
            tmrUpdateVariables->start();
        }
    }
}

bool TfrmMain::terminalShown() const
{
    return terminal_ && !terminal_->isHidden();
}

void TfrmMain::handleLine(std::string_view line)
{
    // The banner is redrawn only for lines the readout did not ignore.
    if (readout_.handleLine(line) != ReadoutLine::Ignored)
        showBanner();
}

void TfrmMain::showBanner()
{
    const Banner& banner = readout_.banner();
    lblHardwareConnected->setText(latin1(banner.text));
    setPanelColour(pnlNSimulate, banner.colour == BannerColour::Normal ? kBannerNormalColour : kBannerErrorColour);
}

void TfrmMain::btnDownloadClick()
{
    // The version comes from the readout's last reading; a mismatch shows the message and starts
    // no transfer.
    if (!readout_.versionMatches()) {
        prompts.message(this, kTitle,
                        QString::fromUtf8(kDownloadVersionMessage.data(),
                                          static_cast<qsizetype>(kDownloadVersionMessage.size())));
        return;
    }
    // While a section waits, the image would be the old one, and the transfer
    // would run inside the script's WAIT.
    if (!beginTransfer(Transfer::SendCode))
        return;
    if (menuAutoSave->isChecked())
        autoSave();
    (void)session_.startProgram();
    // Closing was asked for while STARTUP waited (WAIT): nothing is sent.
    if (!closing_) {
        unitPoll_.awaitOwedAnswer();
        if (runCodeTransfer)
            runCodeTransfer(session_.image());
    }
    // endTransfer runs whenever beginTransfer succeeded, even when nothing was sent, so the poll
    // restarts and a deferred close still happens.
    endTransfer();
    PageControl->setCurrentWidget(tabDebug);
}

void TfrmMain::menuDeleteCodeClick()
{
    if (!beginTransfer(Transfer::DeleteCode))
        return;
    // The question comes after the transfer has begun; declining still goes through endTransfer.
    if (prompts.confirm(this, "Delete Code", "Delete all user code on unit?")) {
        // The session's image is cleared before the delete hook runs.
        session_.clearImage();
        unitPoll_.awaitOwedAnswer();
        if (runDeleteCode)
            runDeleteCode();
    }
    endTransfer();
}

void TfrmMain::menuUpgradeFirmwareClick()
{
    if (!beginTransfer(Transfer::UpgradeFirmware))
        return;
    // Same sequence as the other transfers; the hook does the work, and nothing is sent when no
    // hook is installed.
    unitPoll_.awaitOwedAnswer();
    if (upgradeFirmware)
        upgradeFirmware();
    endTransfer();
}

bool TfrmMain::beginTransfer(Transfer transfer)
{
    // Refused when the poll will not start a transfer; the note is built from the kind of transfer
    // and the reason.
    const TransferStart start = unitPoll_.beginTransfer(session_.sectionRunning());
    if (start != TransferStart::Started) {
        showSectionNote(QString::fromStdString(transferRefusedNote(transfer, start)));
        return false;
    }
    // The "?" poll rests for the whole transfer: its replies end with "OK",
    // which a line waiting for its own acknowledgement would take as its answer.
    tmrUpdateVariables->stop();
    return true;
}

void TfrmMain::endTransfer()
{
    // The poll timer restarts unless the window is closing. CloseNow means a close was deferred
    // during the transfer, and it is reissued on the next event loop turn.
    const TransferEnd end = unitPoll_.endTransfer();
    if (!closing_)
        tmrUpdateVariables->start();
    if (end == TransferEnd::CloseNow)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TfrmMain::showDebugTerminal()
{
    if (!terminal_)
        return;
    terminal_->show();
    terminal_->raise();
    terminal_->activateWindow();
}

// ---- Status bar ----

void TfrmMain::updateByteBudget()
{
    // Counts with the editor's text for the shown section without storing it; a count over the
    // budget is shown in bold red.
    const size_t bytes = imageBytesNeeded(document_.sectionsWithEditorText(sciCode->bytes()));
    statusPanel0->setText(latin1(byteBudgetText(bytes)));
    statusPanel0->setStyleSheet(overBudget(bytes) ? "color: rgb(200, 0, 0); font-weight: bold;" : QString());
}

void TfrmMain::showSectionNote(const QString& text)
{
    auto* note = statusBar()->findChild<QLabel*>("statusNote");
    note->setText(text);
    // The timer lives on the label, and clears the note only if it still shows this text, so a
    // newer note keeps its full 8 seconds.
    QTimer::singleShot(kNoteShownMs, note, [note, text] {
        if (note->text() == text)
            note->clear();
    });
}

QString TfrmMain::statusText(int panel) const
{
    // Panel 0 is the byte count, panel 1 the connection text; any other number gives the note.
    if (panel == 0)
        return statusPanel0->text();
    if (panel == 1)
        return statusPanel1->text();
    return statusBar()->findChild<QLabel*>("statusNote")->text();
}

void TfrmMain::markScriptError(const ScriptErrorPlace& place)
{
    // A negative source line marks nothing. Otherwise the error's section is shown first if
    // needed, then its line is marked.
    if (place.sourceLine < 0)
        return;
    if (isSectionNumber(place.section) && place.section != document_.currentSection()) {
        storeEditorText();
        showSection(place.section);
    }
    sciCode->markErrorLine(place.sourceLine);
}

}  // namespace tarvolink::workbench

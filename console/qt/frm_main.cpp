/*
 * Implements the main window. The constructor builds the Main tab and the other tabs, the search
 * panel and two timers, and gives the Trips tab a callback into sendCommand. setConnected switches
 * between searching (panel shown, progress bar cycling, unit controls disabled) and connected
 * (panel hidden, identity and all settings queried). tmrRefreshTimer asks for the unit's
 * statistics once the link has been quiet long enough, and it is guarded against re-entry because
 * the waits of the maintenance commands pump timer events. Every line that goes out is recorded in
 * pending_ with its send time and is echoed to the debug terminal when one is set.
 */
#include "console/qt/frm_main.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "console/core/console_lines.h"
#include "console/qt/console_text.h"
#include "console/qt/console_widgets.h"
#include "console/qt/map_tab.h"
#include "console/qt/settings_tab.h"
#include "console/qt/status_tab.h"
#include "console/qt/trips_tab.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/core/unit_choice.h"
#include "devicelink/core/usb_transport.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/unit_chooser.h"

// The resources live in a static library: register them before first use.
static void initConsoleResources()
{
    // Kept at file scope because Q_INIT_RESOURCE cannot be used inside a namespace.
    Q_INIT_RESOURCE(console);
}

namespace tarvolink::console {

namespace {

// The named format and no probing: probing loads every image plugin
// installed, which costs the start of the program more than the decoding.
QPixmap pngPixmap(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    // A missing or unreadable resource gives a null image and so an empty pixmap, not an error.
    return QPixmap::fromImage(reader.read());
}

}  // namespace

QIcon consoleWindowIcon()
{
    initConsoleResources();
    QIcon icon;
    // One pixmap per size lets the platform pick the nearest one for the title bar, the taskbar or
    // the desktop.
    for (const int size : {48, 64, 128, 256})
        icon.addPixmap(pngPixmap(QString(":/console/tarvolink-track-%1.png").arg(size)));
    return icon;
}

// No maximize hint and the fixed-size hint: the window shows only its title, system menu and close
// button.
TfrmMain::TfrmMain(link::DeviceLink& link, QString coordsPath, ConsolePrompts prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      link_(link),
      prompts_(std::move(prompts))
{
    // Registered before buildMainTab loads the banner pixmap from the resources.
    initConsoleResources();
    setObjectName("frmMain");
    // cbUnit is still null here, so the first title carries no unit name.
    updateTitle();

    pageControl = new QTabWidget(this);
    pageControl->setObjectName("pageControl");
    // The Main tab is added first, so it is tab 0, the one FormShow selects.
    buildMainTab();
    tabStatus = new StatusTab;
    pageControl->addTab(tabStatus, "Status");
    tabSettings = new SettingsTab(prompts_);
    // Save's result is dropped; the tab only asks for a save.
    tabSettings->saveRequested = [this] { (void)saveSettings(); };
    pageControl->addTab(tabSettings, "Settings");
    // The Trips tab reaches the unit only through this callback, so its lines are recorded and
    // echoed like every other line.
    TabSheet1 = new TripsTab(coordsPath, prompts_, [this](std::string_view line) { sendCommand(line); });
    pageControl->addTab(TabSheet1, "Trip Meter");
    // Built from the Trips tab, so it has to come after that tab.
    tabMap = new MapTab(*TabSheet1);
    pageControl->addTab(tabMap, "Map");

    panelStatus = new QWidget(this);
    panelStatus->setObjectName("panelStatus");
    lblStatus = new QLabel(searchPanelText(link::OpenCheck::Openable), panelStatus);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setWordWrap(true);  // what to do about a unit that cannot be opened
    pbarSearch = new QProgressBar(panelStatus);
    pbarSearch->setObjectName("pbarSearch");
    // With 400 steps at 250 ms each, the bar fills in 100 s and then starts over from 0 (see
    // timerSearchTimer).
    pbarSearch->setRange(0, kSearchSteps);
    pbarSearch->setValue(0);
    pbarSearch->setTextVisible(false);
    pbarSearch->setMaximumHeight(12);
    auto* panelLayout = new QVBoxLayout(panelStatus);
    panelLayout->setContentsMargins(6, 2, 6, 4);
    panelLayout->setSpacing(2);
    panelLayout->addWidget(lblStatus);
    panelLayout->addWidget(pbarSearch);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pageControl, 1);
    searchRow_ = new QHBoxLayout;
    // Stretch 1 lets the panel take the row's width, so a chooser added later sits at the right.
    searchRow_->addWidget(panelStatus, 1);
    layout->addLayout(searchRow_);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName("tmrRefresh");
    // Ticks every 500 ms, but a tick polls only when tmrRefreshTimer's conditions hold.
    tmrRefresh->setInterval(kRefreshIntervalMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmMain::tmrRefreshTimer);
    tmrRefresh->start();

    timerSearch = new QTimer(this);
    timerSearch->setObjectName("timerSearch");
    timerSearch->setInterval(kSearchIntervalMs);
    connect(timerSearch, &QTimer::timeout, this, &TfrmMain::timerSearchTimer);
    // Runs from the start because no unit is connected yet; setConnected(true) stops it.
    timerSearch->start();

    // The unit controls stay disabled until setConnected(true).
    setUnitButtonsEnabled(false);

    // Fixed size: the design's 519 x 525 client area, or what the desktop's
    // fonts need, whichever is larger.
    const QSize wanted = sizeHint().expandedTo(QSize(519, 525));
    // expandedTo takes the larger value in each dimension: a size hint of 500 x 560 gives 519 x
    // 560.
    setFixedSize(wanted);
    // The columns are fitted once the window's final size is known.
    TabSheet1->fitColumns();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildMainTab()
{
    tabMain = new QWidget;
    tabMain->setObjectName("tabMain");
    pageControl->addTab(tabMain, "Main");

    auto* banner = new QFrame(tabMain);
    banner->setObjectName("pnlTarvolink");
    banner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    banner->setLineWidth(2);
    banner->setAutoFillBackground(true);
    QPalette bannerPalette = banner->palette();
    bannerPalette.setColor(QPalette::Window, QColor(0x80, 0x00, 0x00));
    bannerPalette.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    banner->setPalette(bannerPalette);

    auto* imgTarvolink = new QLabel(banner);
    imgTarvolink->setObjectName("imgTarvolink");
    imgTarvolink->setPixmap(pngPixmap(":/console/banner.png"));
    auto* LabelVersion = new QLabel("Version: 1.3", banner);
    LabelVersion->setObjectName("LabelVersion");
    auto* LabelProduct = new QLabel("Tarvolink Track\nyour unit, its status, settings and trips", banner);
    LabelProduct->setObjectName("LabelProduct");
    QFont bannerFont = LabelVersion->font();
    bannerFont.setBold(true);
    LabelVersion->setFont(bannerFont);

    auto* bannerText = new QVBoxLayout;
    bannerText->addStretch(1);
    bannerText->addWidget(LabelVersion);
    bannerText->addWidget(LabelProduct);
    bannerText->addStretch(1);
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->addWidget(imgTarvolink);
    bannerLayout->addSpacing(12);
    bannerLayout->addLayout(bannerText, 1);

    auto* about = new QGroupBox("About", tabMain);
    about->setObjectName("gboxAbout");
    edtVersion = readOnlyBox(about, "edtVersion");
    // Watched only for the key that opens the debug terminal (edtVersionKeyPress).
    edtVersion->installEventFilter(this);
    edtSerial = readOnlyBox(about, "edtSerial");
    auto* aboutForm = new QFormLayout;
    aboutForm->addRow("Firmware Version", edtVersion);
    aboutForm->addRow("Device ID", edtSerial);

    btnReboot = button(about, "btnReboot", "Reboot Unit");
    btnUpgrade = button(about, "btnUpgrade", "Upgrade Unit");
    btnFactory = button(about, "btnFactory", "Reset to Factory defaults");
    btnDefaults = button(about, "btnDefaults", "Send defaults");
    btnDefaults->setVisible(false);
    connect(btnReboot, &QPushButton::clicked, this, &TfrmMain::btnRebootClick);
    connect(btnUpgrade, &QPushButton::clicked, this, &TfrmMain::btnUpgradeClick);
    connect(btnFactory, &QPushButton::clicked, this, &TfrmMain::btnFactoryClick);
    connect(btnDefaults, &QPushButton::clicked, this, &TfrmMain::btnDefaultsClick);
    auto* buttons = new QGridLayout;
    buttons->addWidget(btnReboot, 0, 0);
    buttons->addWidget(btnUpgrade, 0, 1);
    // The factory reset button spans both columns of the second row.
    buttons->addWidget(btnFactory, 1, 0, 1, 2);

    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->addLayout(aboutForm);
    aboutLayout->addSpacing(8);
    aboutLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(tabMain);
    layout->addWidget(banner);
    layout->addWidget(about);
    layout->addStretch(1);
}

void TfrmMain::setTerminal(link::TfrmComms* terminal)
{
    terminal_ = terminal;
    // Quick sets the tick to 1000 ms and otherwise 30000 ms, through setRefreshInterval, which
    // also polls at once while connected.
    if (terminal_ != nullptr)
        terminal_->onQuickClicked = [this](bool quick) { setRefreshInterval(quick ? 1000 : 30000); };
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centring and FormShow run on the first show only, so showing the window again keeps its
    // position and tab.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            // Centred on the screen's available area, which leaves out panels and taskbars.
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    clearStatus();
    pageControl->setCurrentWidget(tabMain);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The trip columns are refitted to the new width.
    TabSheet1->fitColumns();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtVersion && event->type() == QEvent::KeyPress) {
        // Compares the key's text, not its key code, so only an uppercase D (Shift or Caps Lock)
        // opens the terminal.
        edtVersionKeyPress(static_cast<QKeyEvent*>(event)->text());
        // Returns false, so the key still reaches the read-only box.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::edtVersionKeyPress(const QString& text)
{
    // Nothing happens until setTerminal has supplied a terminal.
    if (text == QLatin1String("D") && terminal_ != nullptr) {
        terminal_->show();
        terminal_->raise();
        terminal_->activateWindow();
    }
}

void TfrmMain::setUnitButtonsEnabled(bool enabled)
{
    // btnDefaults follows the connection like the others, although it stays hidden.
    for (QPushButton* b : {btnReboot, btnUpgrade, btnFactory, btnDefaults})
        b->setEnabled(enabled);
    tabSettings->setUnitEnabled(enabled);
    TabSheet1->setUnitEnabled(enabled);
}

void TfrmMain::attachUnitChooser(std::function<std::vector<link::PresentUnit>()> listing,
                                 link::PinnedTransport& transport)
{
    cbUnit = new link::UnitChooser(std::move(listing), transport, this);
    searchRow_->addWidget(cbUnit, 0, Qt::AlignRight | Qt::AlignBottom);
    // A change of unit in the chooser retitles the window.
    connect(cbUnit, &link::UnitChooser::changed, this, &TfrmMain::updateTitle);
    updateTitle();
}

void TfrmMain::updateTitle()
{
    // Without a chooser the title gets an empty unit name.
    const std::string unit = cbUnit ? cbUnit->state().titleName() : std::string();
    setWindowTitle(QString::fromStdString(link::titleWithUnit("Tarvolink Track", unit)));
}

void TfrmMain::setConnected(bool connected)
{
    // connectionState_ starts empty, so the first report always passes whatever its value; a
    // repeated report is ignored.
    if (connectionState_ == connected)
        return;
    connectionState_ = connected;
    // In both directions, answers still awaited from the previous state are dropped.
    pending_.clear();
    if (connected) {
        panelStatus->hide();
        timerSearch->stop();
        setUnitButtonsEnabled(true);
        // The identity query goes before the full query, which also clears the tabs.
        sendCommand(link::kUnitInfoCommand);
        queryAll();
    } else {
        // The bar is reset so that the cycle starts from the beginning.
        pbarSearch->setValue(0);
        panelStatus->show();
        timerSearch->start();
        setUnitButtonsEnabled(false);
    }
}

void TfrmMain::timerSearchTimer()
{
    const int value = pbarSearch->value();
    // Wraps: 399 becomes 400, and 400 becomes 0.
    pbarSearch->setValue(value < kSearchSteps ? value + 1 : 0);
}

QString TfrmMain::searchPanelText(link::OpenCheck access)
{
    switch (access) {
    case link::OpenCheck::NoPermission:
        return "A unit is connected, but you have no permission to open it. Install the udev rule "
               "60-tarvolink.rules into /etc/udev/rules.d, run 'udevadm control --reload' and replug the unit.";
    case link::OpenCheck::Busy:
        return "A unit is connected, but another program holds it (TarvolinkControl, a second TarvolinkTrack or "
               "tarvolink-link). Close that program to reach the unit.";
    case link::OpenCheck::Failed:
        return "A unit is connected, but it cannot be opened. Replug the unit.";
    // Openable falls through to the plain searching text.
    case link::OpenCheck::Openable:
        break;
    }
    return "Searching for USB device...";
}

void TfrmMain::setUnitAccess(link::OpenCheck access)
{
    // Kept searching meanwhile: the unit opens as soon as the obstacle goes.
    const QString text = searchPanelText(access);
    if (lblStatus->text() != text)
        lblStatus->setText(text);
}

void TfrmMain::tmrRefreshTimer()
{
    // The waits of Save and the maintenance commands handle timer events, so
    // a tick can arrive while another is still inside sendCommand.
    if (pollRunning_)
        return;
    // Set before sending and cleared after, so a nested tick that arrives during the send returns
    // at once.
    pollRunning_ = true;
    // pollSoon_ forces a poll whatever the quiet time; otherwise the link must have been quiet for
    // more than 500 ms, so a unit that talks every 300 ms is never polled. pollSoon_ is not
    // cleared here.
    if (pollSoon_ || link_.quietMs() > kQuietBeforePollMs) {
        // Answers that never came are dropped before a new statistics command is sent.
        forgetLostAnswers();
        sendCommand(link::kStatsCommand);
    }
    pollRunning_ = false;
}

void TfrmMain::setRefreshInterval(int ms)
{
    // Polls at once, so the new rate does not wait out the old interval.
    if (link_.isConnected())
        sendCommand(link::kStatsCommand);
    tmrRefresh->setInterval(ms);
}

void TfrmMain::pollSoon()
{
    pollSoon_ = true;
}

void TfrmMain::sendCommand(std::string_view line)
{
    // Started at the first send; the times in pending_ are milliseconds since then.
    if (!sendClock_.isValid())
        sendClock_.start();
    // A line that did not go out gets no answer to wait for.
    if (link_.send(line))
        pending_.sent(line, sendClock_.elapsed());
    if (terminal_ != nullptr)
        terminal_->appendLine(QString::fromLatin1("->") + terminalText(line));
}

void TfrmMain::queryAll()
{
    tabSettings->releaseHeld();
    clearStatus();
    // Sends the kQueryAll queries in their order, after the tabs are emptied.
    for (const std::string_view query : kQueryAll)
        sendCommand(query);
}

void TfrmMain::clearStatus()
{
    tabStatus->clear();
    tabSettings->clear();
    TabSheet1->clear();
}

void TfrmMain::btnRebootClick()
{
    if (!prompts_.askYesNo(this, "Reboot", "Reboot unit?"))
        return;
    sendCommand(link::kResetCommand);
    // Waits 500 ms while handling events, so timer ticks can arrive meanwhile (see the guard in
    // tmrRefreshTimer).
    link::pumpWait(500);
}

void TfrmMain::btnFactoryClick()
{
    if (!prompts_.askYesNo(this, "Reset to Factory", "You will lose all your settings!! Are you sure?"))
        return;
    // Sent without waiting; the queryAll that follows refills every tab from the reset unit.
    sendCommand(link::kFactoryCommand);
    TabSheet1->clear();
    queryAll();
}

void TfrmMain::btnUpgradeClick()
{
    if (upgradeUnit) {
        // The status poll rests meanwhile: an acknowledgement of its command
        // could be taken for a block's.
        tmrRefresh->stop();
        upgradeUnit(this);
        // Restarted once upgradeUnit returns, whatever its outcome.
        tmrRefresh->start();
    } else
        (void)prompts_.askYesNo(this, "Upgrade Firmware", "Do you want to upgrade the Unit?");
}

void TfrmMain::btnDefaultsClick()
{
    DefaultConfiguration config;
    // The tracking host comes from the user setting, or the core's default.
    config.trackingHost = userText(defaultTrackingHost());
    std::vector<TimedCommand> commands;
    SettingsError error;
    // When the commands cannot be built, the message is shown and nothing is sent.
    if (!buildDefaultCommands(config, commands, error)) {
        prompts_.showMessage(this, "Send defaults", QString::fromStdString(error.message));
        return;
    }
    // Disabled so that they cannot be clicked during the event-pumping waits below.
    btnDefaults->setEnabled(false);
    btnUpgrade->setEnabled(false);
    btnFactory->setEnabled(false);
    collectRefusals([&] {
        for (const TimedCommand& step : commands) {
            sendCommand(step.command);
            // Each step waits its own waitAfterMs before the next command goes out.
            link::pumpWait(step.waitAfterMs);
        }
    });
    tellRefusals("Send defaults", false);
    queryAll();
    // The unit may have gone during the waits; the buttons follow the connection.
    for (QPushButton* b : {btnDefaults, btnReboot, btnUpgrade, btnFactory})
        b->setEnabled(connectionState_ == true);
}

QString TfrmMain::defaultTrackingHost()
{
    QSettings settings;
    // Unset key: the host of a default-built DefaultConfiguration.
    return settings.value(kTrackingHostSetting, QString::fromStdString(DefaultConfiguration{}.trackingHost)).toString();
}

void TfrmMain::setNetworkWizard(TfrmNetworkWizard* wizard)
{
    tabSettings->setNetworkWizard(wizard);
}

void TfrmMain::setSmsComposer(TfrmSMSExtra* composer)
{
    tabSettings->setSmsComposer(composer);
}

void TfrmMain::sendOutput(OutputCommand command)
{
    // Goes out at once, with no confirmation asked.
    sendCommand(outputCommandText(command));
}

}  // namespace tarvolink::console

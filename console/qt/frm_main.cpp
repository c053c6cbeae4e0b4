#include "console/qt/frm_main.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "console/core/console_lines.h"
#include "console/qt/console_text.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"
#include "console/qt/status_chart.h"
#include "console/qt/trip_table_model.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/core/usb_transport.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"

// The resources live in a static library: register them before first use.
static void initConsoleResources()
{
    Q_INIT_RESOURCE(console);
}

namespace tarvolink::console {

namespace {

QLineEdit* readOnlyBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

QLineEdit* editBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

// The named format and no probing: probing loads every image plugin
// installed, which costs the start of the program more than the decoding.
QPixmap pngPixmap(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

QIcon consoleWindowIcon()
{
    initConsoleResources();
    QIcon icon;
    for (const int size : {48, 64, 128, 256})
        icon.addPixmap(pngPixmap(QString(":/console/tarvolink-track-%1.png").arg(size)));
    return icon;
}

TfrmMain::TfrmMain(link::DeviceLink& link, QString coordsPath, ConsolePrompts prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      link_(link),
      prompts_(std::move(prompts)),
      names_(std::filesystem::path(coordsPath.toStdString()))
{
    initConsoleResources();
    setObjectName("frmMain");
    setWindowTitle("Tarvolink Track");

    pageControl = new QTabWidget(this);
    pageControl->setObjectName("pageControl");
    buildMainTab();
    buildStatusTab();
    buildSettingsTab();
    buildTripTab();

    panelStatus = new QWidget(this);
    panelStatus->setObjectName("panelStatus");
    lblStatus = new QLabel(searchPanelText(link::OpenCheck::Openable), panelStatus);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setWordWrap(true);  // what to do about a unit that cannot be opened
    pbarSearch = new QProgressBar(panelStatus);
    pbarSearch->setObjectName("pbarSearch");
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
    layout->addWidget(panelStatus);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName("tmrRefresh");
    tmrRefresh->setInterval(kRefreshIntervalMs);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { tmrRefreshTimer(); });
    tmrRefresh->start();

    timerSearch = new QTimer(this);
    timerSearch->setObjectName("timerSearch");
    timerSearch->setInterval(kSearchIntervalMs);
    connect(timerSearch, &QTimer::timeout, this, [this] { timerSearchTimer(); });
    timerSearch->start();

    setUnitButtonsEnabled(false);

    // The names file (its folder and an empty file when missing), then the
    // names into memory, where every lookup is served from.
    (void)names_.open();
    (void)names_.reloadNames();

    // Fixed size: the design's 519 x 525 client area, or what the desktop's
    // fonts need, whichever is larger.
    const QSize wanted = sizeHint().expandedTo(QSize(519, 525));
    setFixedSize(wanted);
    FormResize();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildMainTab()
{
    tabMain = new QWidget;
    tabMain->setObjectName("tabMain");
    pageControl->addTab(tabMain, "Main");

    auto* banner = new QFrame(tabMain);
    pnlTarvolink = banner;
    banner->setObjectName("pnlTarvolink");
    banner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    banner->setLineWidth(2);
    banner->setAutoFillBackground(true);
    QPalette bannerPalette = banner->palette();
    bannerPalette.setColor(QPalette::Window, QColor(0x80, 0x00, 0x00));
    bannerPalette.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    banner->setPalette(bannerPalette);

    imgTarvolink = new QLabel(banner);
    imgTarvolink->setObjectName("imgTarvolink");
    imgTarvolink->setPixmap(pngPixmap(":/console/banner.png"));
    LabelVersion = new QLabel("Version: 1.3", banner);
    LabelVersion->setObjectName("LabelVersion");
    LabelProduct = new QLabel("Tarvolink Track\nyour unit, its status, settings and trips", banner);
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
    connect(btnReboot, &QPushButton::clicked, this, [this] { btnRebootClick(); });
    connect(btnUpgrade, &QPushButton::clicked, this, [this] { btnUpgradeClick(); });
    connect(btnFactory, &QPushButton::clicked, this, [this] { btnFactoryClick(); });
    connect(btnDefaults, &QPushButton::clicked, this, [this] { btnDefaultsClick(); });
    auto* buttons = new QGridLayout;
    buttons->addWidget(btnReboot, 0, 0);
    buttons->addWidget(btnUpgrade, 0, 1);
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

void TfrmMain::buildStatusTab()
{
    tabStatus = new QWidget;
    tabStatus->setObjectName("tabStatus");
    pageControl->addTab(tabStatus, "Status");

    auto* gsm = new QGroupBox("GSM", tabStatus);
    gsm->setObjectName("gboxGSM");
    edt_GSM_status = readOnlyBox(gsm, "edt_GSM_status");
    edt_GSM_signal = readOnlyBox(gsm, "edt_GSM_signal");
    edt_next_gsm_update = readOnlyBox(gsm, "edt_next_gsm_update");
    lblUSSDRx = new QLabel("USSD received", gsm);
    lblUSSDRx->setObjectName("lblUSSDRx");
    lblUSSDRx->setTextFormat(Qt::PlainText);
    edtUSSDRx = readOnlyBox(gsm, "edtUSSDRx");
    auto* gsmForm = new QFormLayout(gsm);
    gsmForm->addRow("Status", edt_GSM_status);
    gsmForm->addRow("Signal Strength", edt_GSM_signal);
    gsmForm->addRow("Time to next GPRS update", edt_next_gsm_update);
    gsmForm->addRow(lblUSSDRx, edtUSSDRx);

    auto* gps = new QGroupBox("GPS", tabStatus);
    gps->setObjectName("gboxGPS");
    edt_coordinates = readOnlyBox(gps, "edt_coordinates");
    edt_GPS_signal = readOnlyBox(gps, "edt_GPS_signal");
    edt_movement = readOnlyBox(gps, "edt_movement");
    edtTripStatus = readOnlyBox(gps, "edtTripStatus");
    edtSpeed = readOnlyBox(gps, "edtSpeed");
    edtTime = readOnlyBox(gps, "edtTime");
    auto* gpsForm = new QFormLayout(gps);
    gpsForm->addRow("Coordinates", edt_coordinates);
    gpsForm->addRow("Status", edt_GPS_signal);
    gpsForm->addRow("Last Movement Detected", edt_movement);
    // Trip status, speed and time are short: two to a row keeps the tab low.
    auto* tripRow = new QHBoxLayout;
    tripRow->addWidget(edtTripStatus, 1);
    tripRow->addWidget(new QLabel("Speed", gps));
    tripRow->addWidget(edtSpeed, 1);
    tripRow->addWidget(new QLabel("Time", gps));
    tripRow->addWidget(edtTime, 1);
    gpsForm->addRow("Trip Status", tripRow);

    auto* supply = new QGroupBox("Supply", tabStatus);
    supply->setObjectName("gboxSupply");
    edt_volt_external = readOnlyBox(supply, "edt_volt_external");
    edt_volt_battery = readOnlyBox(supply, "edt_volt_battery");
    auto* supplyForm = new QHBoxLayout(supply);
    supplyForm->addWidget(new QLabel("Supply Voltage", supply));
    supplyForm->addWidget(edt_volt_external, 2);
    supplyForm->addWidget(new QLabel("Backup Battery Voltage", supply));
    supplyForm->addWidget(edt_volt_battery, 3);

    chartStatus = new StatusChart(tabStatus);
    chartStatus->setObjectName("chartStatus");

    auto* layout = new QVBoxLayout(tabStatus);
    layout->setSpacing(4);
    layout->addWidget(gsm);
    layout->addWidget(gps);
    layout->addWidget(supply);
    layout->addWidget(chartStatus, 1);
}

void TfrmMain::buildSettingsTab()
{
    tabSettings = new QWidget;
    tabSettings->setObjectName("tabSettings");
    pageControl->addTab(tabSettings, "Settings");

    auto* sim = new QGroupBox("SIMcard setup", tabSettings);
    sim->setObjectName("gboxSIM");
    edtUSSD = editBox(sim, "edtUSSD");
    edtUSSDinterval = editBox(sim, "edtUSSDinterval");
    edtUSSDinterval->setText("24");
    btnNetworkWizard = button(sim, "btnNetworkWizard", "Network Wizard");
    connect(btnNetworkWizard, &QPushButton::clicked, this, [this] { btnNetworkWizardClick(); });
    btnSmsContent = button(sim, "btnSmsContent", "SMS Content...");
    btnSmsContent->setToolTip("Choose the values an SMS from the unit carries");
    connect(btnSmsContent, &QPushButton::clicked, this, [this] { btnSmsContentClick(); });
    edtAPN = editBox(sim, "edtAPN");
    edtAPN_username = editBox(sim, "edtAPN_username");
    edtAPN_password = editBox(sim, "edtAPN_password");
    edtAPN_password->setEchoMode(QLineEdit::Password);
    auto* wizardRow = new QHBoxLayout;
    wizardRow->addWidget(btnNetworkWizard);
    wizardRow->addWidget(btnSmsContent);
    wizardRow->addStretch(1);
    auto* simForm = new QFormLayout(sim);
    simForm->addRow("Airtime USSD String", edtUSSD);
    simForm->addRow("Query Interval (hours)", edtUSSDinterval);
    simForm->addRow("GPRS APN (usually internet)", edtAPN);
    simForm->addRow("Username (usually blank)", edtAPN_username);
    simForm->addRow("Password (usually blank)", edtAPN_password);
    simForm->addRow(QString(), wizardRow);

    gboxMisc = new QGroupBox("Misc. Settings", tabSettings);
    gboxMisc->setObjectName("gboxMisc");
    cbox_trip_stop_time = new QComboBox(gboxMisc);
    cbox_trip_stop_time->setObjectName("cbox_trip_stop_time");
    cbox_trip_stop_time->setEditable(true);
    cbox_trip_stop_time->setInsertPolicy(QComboBox::NoInsert);
    cbox_trip_stop_time->addItems({"5", "2", "3", "4", "5", "10", "15", "20", "30", "45", "60"});
    cbox_trip_stop_time->setCurrentText("5");
    // Wide enough for a day in minutes, "1440", whatever the list holds.
    cbox_trip_stop_time->setMinimumContentsLength(5);
    cbox_trip_stop_time->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chkLowPower = new QCheckBox("Enable Low power mode (switch off GSM if no movement detected)", gboxMisc);
    chkLowPower->setObjectName("chkLowPower");
    cboxIgnitionDetect = new QComboBox(gboxMisc);
    cboxIgnitionDetect->setObjectName("cboxIgnitionDetect");
    cboxIgnitionDetect->addItems({"Disabled", "Smart detection", "Voltage on Input1"});
    cboxIgnitionDetect->setCurrentIndex(0);
    cboxIgnitionDetect->setVisible(false);
    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(new QLabel("Time stationary before ending trip", gboxMisc));
    stopRow->addWidget(cbox_trip_stop_time);
    stopRow->addWidget(new QLabel("minutes", gboxMisc));
    stopRow->addStretch(1);
    auto* miscLayout = new QVBoxLayout(gboxMisc);
    miscLayout->addLayout(stopRow);
    miscLayout->addWidget(chkLowPower);
    miscLayout->addWidget(cboxIgnitionDetect);

    btnSaveSettings = button(tabSettings, "btnSaveSettings", "Save");
    connect(btnSaveSettings, &QPushButton::clicked, this, [this] { btnSaveSettingsClick(); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btnSaveSettings);

    auto* layout = new QVBoxLayout(tabSettings);
    layout->addWidget(sim);
    layout->addWidget(gboxMisc);
    layout->addStretch(1);
    layout->addLayout(saveRow);
}

void TfrmMain::buildTripTab()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    pageControl->addTab(TabSheet1, "Trip Meter");

    tripModel_ = new TripTableModel(trips_, this);
    sgridTrips = new QTableView(TabSheet1);
    sgridTrips->setObjectName("sgridTrips");
    sgridTrips->setModel(tripModel_);
    sgridTrips->verticalHeader()->setVisible(false);
    sgridTrips->verticalHeader()->setDefaultSectionSize(sgridTrips->fontMetrics().height() + 6);
    sgridTrips->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgridTrips->setSelectionMode(QAbstractItemView::SingleSelection);
    sgridTrips->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The columns start at widths that fit the grid; the user may drag them
    // wider, and the grid then scrolls sideways.
    sgridTrips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgridTrips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sgridTrips->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgridTrips->horizontalHeader()->setMinimumSectionSize(0);
    sgridTrips->horizontalHeader()->setHighlightSections(false);
    sgridTrips->setWordWrap(false);
    sgridTrips->setTextElideMode(Qt::ElideRight);
    // The raw coordinates stay in the table; their columns are never shown.
    sgridTrips->setColumnHidden(kColStartRaw, true);
    sgridTrips->setColumnHidden(kColEndRaw, true);
    sgridTrips->viewport()->installEventFilter(this);
    // The column widths follow the grid's own width, which the layout sets
    // after the window's resize.
    sgridTrips->installEventFilter(this);

    pmenuCoordinate = new QMenu(this);
    pmenuCoordinate->setObjectName("pmenuCoordinate");
    OpeninGoogleMaps1 = pmenuCoordinate->addAction("Open in Google Maps");
    OpeninGoogleMaps1->setObjectName("OpeninGoogleMaps1");
    btnNameCoordinate = pmenuCoordinate->addAction("Name Coordinate");
    btnNameCoordinate->setObjectName("btnNameCoordinate");
    btnRenameCoordinate = pmenuCoordinate->addAction("Rename Coordinate");
    btnRenameCoordinate->setObjectName("btnRenameCoordinate");
    btnDeleteName = pmenuCoordinate->addAction("Delete Name");
    btnDeleteName->setObjectName("btnDeleteName");
    connect(OpeninGoogleMaps1, &QAction::triggered, this, [this] { OpeninGoogleMaps1Click(); });
    connect(btnNameCoordinate, &QAction::triggered, this, [this] { btnNameCoordinateClick(); });
    connect(btnRenameCoordinate, &QAction::triggered, this, [this] { btnRenameCoordinateClick(); });
    connect(btnDeleteName, &QAction::triggered, this, [this] { btnDeleteNameClick(); });

    btnGetTrips = button(TabSheet1, "btnGetTrips", "Show Trips");
    btnDeleteAll = button(TabSheet1, "btnDeleteAll", "&Delete All Trips");
    btnExcel = button(TabSheet1, "btnExcel", "Export to Excel");
    btnExcel->setToolTip("Export the trips as a spreadsheet (xlsx), CSV, GPX or KML file");
    connect(btnGetTrips, &QPushButton::clicked, this, [this] { btnGetTripsClick(); });
    connect(btnDeleteAll, &QPushButton::clicked, this, [this] { btnDeleteAllClick(); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnGetTrips);
    buttons->addWidget(btnDeleteAll);
    buttons->addWidget(btnExcel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(TabSheet1);
    layout->addWidget(sgridTrips, 1);
    layout->addLayout(buttons);
}

void TfrmMain::setTerminal(link::TfrmComms* terminal)
{
    terminal_ = terminal;
    if (terminal_ != nullptr)
        terminal_->onQuickClicked = [this](bool quick) { setRefreshInterval(quick ? 1000 : 30000); };
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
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
    FormResize();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtVersion && event->type() == QEvent::KeyPress) {
        edtVersionKeyPress(static_cast<QKeyEvent*>(event)->text());
        return false;
    }
    if (sgridTrips != nullptr && watched == sgridTrips && event->type() == QEvent::Resize)
        FormResize();
    if (sgridTrips != nullptr && watched == sgridTrips->viewport() && event->type() == QEvent::ToolTip) {
        sgridTripsToolTip(*static_cast<QHelpEvent*>(event));
        return true;
    }
    if (sgridTrips != nullptr && watched == sgridTrips->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (sgridTripsMouseDown(mouse->button(), mouse->position().toPoint()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::edtVersionKeyPress(const QString& text)
{
    if (text == QLatin1String("D") && terminal_ != nullptr) {
        terminal_->show();
        terminal_->raise();
        terminal_->activateWindow();
    }
}

void TfrmMain::setUnitButtonsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{btnReboot, btnUpgrade, btnFactory, btnDefaults, btnSaveSettings,
                                                      btnNetworkWizard, btnGetTrips, btnExcel, btnDeleteAll, gboxMisc})
        w->setEnabled(enabled);
}

void TfrmMain::setConnected(bool connected)
{
    if (connectionState_ == connected)
        return;
    connectionState_ = connected;
    pending_.clear();
    if (connected) {
        panelStatus->hide();
        timerSearch->stop();
        setUnitButtonsEnabled(true);
        sendCommand("ATI");
        queryAll();
    } else {
        pbarSearch->setValue(0);
        panelStatus->show();
        timerSearch->start();
        setUnitButtonsEnabled(false);
    }
}

void TfrmMain::timerSearchTimer()
{
    const int value = pbarSearch->value();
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
    pollRunning_ = true;
    if (pollSoon_ || link_.quietMs() > kQuietBeforePollMs) {
        forgetLostAnswers();
        sendCommand("AT+STATS");
    }
    pollRunning_ = false;
}

void TfrmMain::setRefreshInterval(int ms)
{
    if (link_.isConnected())
        sendCommand("AT+STATS");
    tmrRefresh->setInterval(ms);
}

void TfrmMain::pollSoon()
{
    pollSoon_ = true;
}

void TfrmMain::sendCommand(std::string_view line)
{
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
    held_.clear();
    clearStatus();
    for (const std::string_view query : kQueryAll)
        sendCommand(query);
}

void TfrmMain::clearStatus()
{
    for (QLineEdit* box : {edt_volt_battery, edt_volt_external, edt_GSM_signal, edt_GPS_signal, edt_coordinates,
                           edt_movement, edt_GSM_status, edtAPN, edtAPN_username, edtAPN_password, edt_next_gsm_update,
                           edtTripStatus, edtSpeed, edtTime, edtUSSD, edtUSSDinterval, edtUSSDRx})
        box->clear();
    cbox_trip_stop_time->setCurrentText(QString());
    trips_.clear();
    tripsChanged();
}

void TfrmMain::btnRebootClick()
{
    if (!prompts_.askYesNo(this, "Reboot", "Reboot unit?"))
        return;
    sendCommand("AT+RESET");
    link::pumpWait(500);
}

void TfrmMain::btnFactoryClick()
{
    if (!prompts_.askYesNo(this, "Reset to Factory", "You will lose all your settings!! Are you sure?"))
        return;
    sendCommand("AT+FACTORY");
    trips_.clear();
    tripsChanged();
    queryAll();
}

void TfrmMain::btnUpgradeClick()
{
    if (upgradeUnit) {
        // The status poll rests meanwhile: an acknowledgement of its command
        // could be taken for a block's.
        tmrRefresh->stop();
        upgradeUnit(this, tmrRefresh->interval());
        tmrRefresh->start();
    } else
        (void)prompts_.askYesNo(this, "Upgrade Firmware", "Do you want to upgrade the Unit?");
}

void TfrmMain::btnDefaultsClick()
{
    DefaultConfiguration config;
    config.trackingHost = userText(defaultTrackingHost());
    std::vector<TimedCommand> commands;
    SettingsError error;
    if (!buildDefaultCommands(config, commands, error)) {
        prompts_.showMessage(this, "Send defaults", QString::fromStdString(error.message));
        return;
    }
    btnDefaults->setEnabled(false);
    btnUpgrade->setEnabled(false);
    btnFactory->setEnabled(false);
    collectRefusals([&] {
        for (const TimedCommand& step : commands) {
            sendCommand(step.command);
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
    return settings.value(kTrackingHostSetting, QString::fromStdString(DefaultConfiguration{}.trackingHost)).toString();
}

void TfrmMain::setNetworkWizard(TfrmNetworkWizard* wizard)
{
    wizard_ = wizard;
    if (wizard_ == nullptr)
        return;
    wizard_->applyPreset = [this](const OperatorPreset& preset) {
        edtAPN->setText(gridText(preset.apn));
        edtAPN_username->setText(gridText(preset.user));
        edtAPN_password->setText(gridText(preset.password));
        edtUSSD->setText(gridText(preset.ussd));
        edtUSSDinterval->setText(gridText(preset.intervalHours));
    };
}

void TfrmMain::btnNetworkWizardClick()
{
    showNetworkWizard();
}

void TfrmMain::showNetworkWizard()
{
    if (wizard_ != nullptr)
        wizard_->exec();
}

void TfrmMain::btnSmsContentClick()
{
    if (composer_ != nullptr)
        composer_->exec();
}

void TfrmMain::btnRelayCloseClick()
{
    sendCommand(outputCommandText(OutputCommand::RelayClose));
}
void TfrmMain::btnRelayOpenClick()
{
    sendCommand(outputCommandText(OutputCommand::RelayOpen));
}
void TfrmMain::btnOutputLowClick()
{
    sendCommand(outputCommandText(OutputCommand::OutputLow));
}
void TfrmMain::btnOutputHighClick()
{
    sendCommand(outputCommandText(OutputCommand::OutputHigh));
}
void TfrmMain::btnBuzzerOnClick()
{
    sendCommand(outputCommandText(OutputCommand::BuzzerOn));
}
void TfrmMain::btnBuzzerOffClick()
{
    sendCommand(outputCommandText(OutputCommand::BuzzerOff));
}
void TfrmMain::btn3V3OnClick()
{
    sendCommand(outputCommandText(OutputCommand::Supply3V3On));
}
void TfrmMain::btn3V3OffClick()
{
    sendCommand(outputCommandText(OutputCommand::Supply3V3Off));
}

}  // namespace tarvolink::console

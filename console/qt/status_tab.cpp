/*
 * Lays out the Status tab: read-only boxes in GSM, GPS and supply groups above a StatusChart that
 * takes the remaining height. showStatus converts each StatusRecord into box texts through
 * statusTexts and into a chart sample through statusSample. showUssdReceived sets both the USSD
 * label and its box. clear empties every box but leaves the chart's history and the USSD label's
 * caption unchanged.
 */
#include "console/qt/status_tab.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "console/core/status_report.h"
#include "console/core/unit_settings.h"
#include "console/qt/console_text.h"
#include "console/qt/console_widgets.h"
#include "console/qt/status_chart.h"

namespace tarvolink::console {

namespace {

// A field missing from a report leaves the box's earlier text, so a partial report does not blank
// the boxes it does not cover.
void showText(QLineEdit* box, const std::optional<std::string>& text)
{
    if (text)
        box->setText(gridText(*text));
}

}  // namespace

StatusTab::StatusTab(QWidget* parent) : QWidget(parent)
{
    setObjectName("tabStatus");

    auto* gsm = new QGroupBox("GSM", this);
    gsm->setObjectName("gboxGSM");
    edt_GSM_status = readOnlyBox(gsm, "edt_GSM_status");
    edt_GSM_signal = readOnlyBox(gsm, "edt_GSM_signal");
    edt_next_gsm_update = readOnlyBox(gsm, "edt_next_gsm_update");
    lblUSSDRx = new QLabel("USSD received", gsm);
    lblUSSDRx->setObjectName("lblUSSDRx");
    // Plain text format, so the caption taken from a reply is shown literally and never as rich
    // text.
    lblUSSDRx->setTextFormat(Qt::PlainText);
    edtUSSDRx = readOnlyBox(gsm, "edtUSSDRx");
    auto* gsmForm = new QFormLayout(gsm);
    gsmForm->addRow("Status", edt_GSM_status);
    gsmForm->addRow("Signal Strength", edt_GSM_signal);
    gsmForm->addRow("Time to next GPRS update", edt_next_gsm_update);
    gsmForm->addRow(lblUSSDRx, edtUSSDRx);

    auto* gps = new QGroupBox("GPS", this);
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

    auto* supply = new QGroupBox("Supply", this);
    supply->setObjectName("gboxSupply");
    edt_volt_external = readOnlyBox(supply, "edt_volt_external");
    edt_volt_battery = readOnlyBox(supply, "edt_volt_battery");
    auto* supplyForm = new QHBoxLayout(supply);
    supplyForm->addWidget(new QLabel("Supply Voltage", supply));
    supplyForm->addWidget(edt_volt_external, 2);
    supplyForm->addWidget(new QLabel("Backup Battery Voltage", supply));
    // The battery box gets a stretch of 3 against the supply box's 2, so it is the wider of the
    // two.
    supplyForm->addWidget(edt_volt_battery, 3);

    chartStatus = new StatusChart(this);
    chartStatus->setObjectName("chartStatus");

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(gsm);
    layout->addWidget(gps);
    layout->addWidget(supply);
    // Only the chart has stretch, so the three groups keep their natural height and the chart
    // absorbs the rest.
    layout->addWidget(chartStatus, 1);
}

void StatusTab::showStatus(int64_t timeMs, const StatusRecord& record)
{
    // All box texts come from one statusTexts call; each box changes only if its text is present.
    const StatusTexts texts = statusTexts(record);
    showText(edt_volt_battery, texts.battery);
    showText(edt_volt_external, texts.supply);
    showText(edt_GSM_signal, texts.gsmSignal);
    showText(edt_GSM_status, texts.gsmStatus);
    showText(edt_GPS_signal, texts.gpsSignal);
    showText(edt_movement, texts.movement);
    showText(edt_next_gsm_update, texts.nextGsmUpdate);
    showText(edt_coordinates, texts.coordinates);
    showText(edtTripStatus, texts.tripStatus);
    showText(edtSpeed, texts.speed);
    showText(edtTime, texts.time);
    // Every report also becomes a chart sample at its receive time, whether or not the chart is
    // visible.
    chartStatus->addSample(timeMs, statusSample(record));
}

void StatusTab::showUssdReceived(const UssdReply& reply)
{
    // The label takes the reply's caption, replacing the initial "USSD received".
    lblUSSDRx->setText(gridText(reply.caption));
    edtUSSDRx->setText(gridText(reply.received));
}

void StatusTab::clear()
{
    // Only the line edits are cleared; the chart and the USSD label keep their contents.
    for (QLineEdit* box :
         {edt_volt_battery, edt_volt_external, edt_GSM_signal, edt_GPS_signal, edt_coordinates, edt_movement,
          edt_GSM_status, edt_next_gsm_update, edtTripStatus, edtSpeed, edtTime, edtUSSDRx})
        box->clear();
}

}  // namespace tarvolink::console

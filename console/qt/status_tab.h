#pragma once
// The console's Status tab: the unit's live report in boxes, its chart, and
// the last airtime (USSD) answer.

#include <QWidget>

#include <cstdint>

#include "console/core/status_report.h"

class QLabel;
class QLineEdit;

namespace tarvolink::console {

class StatusChart;
struct UssdReply;

class StatusTab : public QWidget {
    Q_OBJECT
public:
    explicit StatusTab(QWidget* parent = nullptr);

    // A "+STATS," report received at `timeMs` (ms since the epoch): the
    // boxes it fills and a chart sample.
    void showStatus(int64_t timeMs, const StatusRecord& record);
    void showUssdReceived(const UssdReply& reply);
    void clear();

private:
    QLineEdit* edt_GSM_status = nullptr;
    QLineEdit* edt_GSM_signal = nullptr;
    QLineEdit* edt_next_gsm_update = nullptr;
    QLabel* lblUSSDRx = nullptr;
    QLineEdit* edtUSSDRx = nullptr;
    QLineEdit* edt_coordinates = nullptr;
    QLineEdit* edt_GPS_signal = nullptr;
    QLineEdit* edt_movement = nullptr;
    QLineEdit* edtTripStatus = nullptr;
    QLineEdit* edtSpeed = nullptr;
    QLineEdit* edtTime = nullptr;
    QLineEdit* edt_volt_external = nullptr;
    QLineEdit* edt_volt_battery = nullptr;
    StatusChart* chartStatus = nullptr;
};

}  // namespace tarvolink::console

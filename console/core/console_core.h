#pragma once
// The console's Qt-free core in one include. How the console window uses it:
//
//  handleLine(line):
//    kind = classifyConsoleLine(line); Rejected -> return (quiet time kept);
//    otherwise quiet time = 0, then by kind:
//      Info     parseInfo -> edtVersion (and the unit version) / edtSerial
//      Stats    parseStatusLine + statusTexts -> the Status boxes (an empty
//               optional keeps a box's text); statusSample -> the plot
//      Track    parseTrackReply -> cbox_trip_stop_time = stopTimeMinutesText(v[2]),
//               keep the five values for Save
//      LowPower parseLowPowerReply; Ussd parseUssdReply; Gprs parseGprsReply;
//      Ignition parseIgnitionReply
//      Trips    TripTable::applyRecordLine(line, store), then mirror the table
//  Terminal: show maskForDisplay(line) for received lines and for the "->"
//    echo of sent ones.
//  queryAll: kQueryAll; Save: buildSaveCommands (show error.message and send
//    nothing when it fails), then sendThenAwaitQuiet; "Send defaults": buildDefaultCommands with the
//    host from the program's settings.
//  Names: CoordNameStore(<GenericDataLocation>/Tarvolink/coords.txt); open(),
//    reloadNames(); after addName/renameName: reloadNames() and
//    TripTable::nameAllRows(). Outcomes other than Done come with lastError().
//  Map: mapAddress(table.rawCoordinateAt(row, column)).
//  Export: exportTrips (console/export/trip_export.h).
//  Network wizard: settingsIniCandidates + findSettingsIni, readOperators,
//    readPreset on OK.
//  SMS composer: composeSmsExample on every tick.

#include "console/core/console_lines.h"
#include "console/core/coord_names.h"
#include "console/core/decimal.h"
#include "console/core/operator_table.h"
#include "console/core/quiet_exchange.h"
#include "console/core/sms_composer.h"
#include "console/core/status_report.h"
#include "console/core/trip_table.h"
#include "console/core/unit_settings.h"
#include "console/core/web_map.h"

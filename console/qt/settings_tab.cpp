/*
 * Builds the settings tab of the unit: SIM and GPRS boxes, the stationary time before a trip ends,
 * low power mode and a hidden ignition choice. Each take*Reply records a reply from the unit in
 * unit_, the values last read from it, and shows the reply in the boxes unless that kind of
 * setting has been held with hold. Save goes through the saveRequested callback, and saveCommands
 * then turns the boxes into commands, or returns the commands of a profile being applied. Profile
 * files are written from unit_ rather than from the boxes; applying one compares it with unit_,
 * shows a preview, saves, then compares again to report which values the unit accepted.
 */
#include "console/qt/settings_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

#include "console/core/operator_table.h"
#include "console/qt/console_text.h"
#include "console/qt/console_widgets.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"

namespace tarvolink::console {

namespace {

const QString kSaveProfileTitle = "Save Settings to File";
const QString kApplyProfileTitle = "Apply Settings from File";
const QStringList kProfileFilters = {"Settings profiles (*.ini)", "All files (*)"};

// Falls back to the home folder when Qt reports no Documents location or it is not an existing
// folder.
QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

std::filesystem::path filePath(const QString& path)
{
    // encodeName gives the path's bytes in the local file-name encoding, which std::filesystem
    // then takes as they are.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

// The prompts are held by reference, so they must outlive the tab.
SettingsTab::SettingsTab(const ConsolePrompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts)
{
    setObjectName("tabSettings");

    auto* sim = new QGroupBox("SIMcard setup", this);
    sim->setObjectName("gboxSIM");
    edtUSSD = editBox(sim, "edtUSSD");
    edtUSSDinterval = editBox(sim, "edtUSSDinterval");
    // The interval box starts at 24 hours until the unit's reply replaces it.
    edtUSSDinterval->setText("24");
    btnNetworkWizard = button(sim, "btnNetworkWizard", "Network Wizard");
    connect(btnNetworkWizard, &QPushButton::clicked, this, [this] {
        // The button does nothing until setNetworkWizard has given a wizard.
        if (wizard_ != nullptr)
            wizard_->exec();
    });
    btnSmsContent = button(sim, "btnSmsContent", "SMS Content...");
    btnSmsContent->setToolTip("Choose the values an SMS from the unit carries");
    connect(btnSmsContent, &QPushButton::clicked, this, [this] {
        // The button does nothing while composer_ is null.
        if (composer_ != nullptr)
            composer_->exec();
    });
    edtAPN = editBox(sim, "edtAPN");
    edtAPN_username = editBox(sim, "edtAPN_username");
    edtAPN_password = editBox(sim, "edtAPN_password");
    // The password is masked on screen; the stored text is not changed.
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
    // An empty label puts the buttons in the field column, under the boxes.
    simForm->addRow(QString(), wizardRow);

    gboxMisc = new QGroupBox("Misc. Settings", this);
    gboxMisc->setObjectName("gboxMisc");
    cbox_trip_stop_time = new QComboBox(gboxMisc);
    cbox_trip_stop_time->setObjectName("cbox_trip_stop_time");
    cbox_trip_stop_time->setEditable(true);
    // The box is editable, but typed values are not added to the list.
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
    // Hidden from the start; shows() reports Ignition as not shown while it stays hidden.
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

    btnSaveSettings = button(this, "btnSaveSettings", "Save");
    connect(btnSaveSettings, &QPushButton::clicked, this, [this] {
        // saveRequested is an optional callback, checked before each call.
        if (saveRequested)
            saveRequested();
    });
    btnSaveProfile = button(this, "btnSaveProfile", "Save Settings to File…");
    connect(btnSaveProfile, &QPushButton::clicked, this, &SettingsTab::saveProfile);
    btnApplyProfile = button(this, "btnApplyProfile", "Apply Settings from File…");
    connect(btnApplyProfile, &QPushButton::clicked, this, &SettingsTab::applyProfile);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(btnSaveProfile);
    saveRow->addWidget(btnApplyProfile);
    saveRow->addStretch(1);
    saveRow->addWidget(btnSaveSettings);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sim);
    layout->addWidget(gboxMisc);
    layout->addStretch(1);
    layout->addLayout(saveRow);
}

void SettingsTab::setNetworkWizard(TfrmNetworkWizard* wizard)
{
    // A null wizard is stored as is, and the button then does nothing.
    wizard_ = wizard;
    if (wizard_ == nullptr)
        return;
    // Choosing a preset in the wizard fills all five SIM boxes from it, overwriting whatever was
    // typed there.
    wizard_->applyPreset = [this](const OperatorPreset& preset) {
        edtAPN->setText(gridText(preset.apn));
        edtAPN_username->setText(gridText(preset.user));
        edtAPN_password->setText(gridText(preset.password));
        edtUSSD->setText(gridText(preset.ussd));
        edtUSSDinterval->setText(gridText(preset.intervalHours));
    };
}

void SettingsTab::takeTrackReply(std::string_view line)
{
    // The reply is recorded in unit_ first, even when the box is held, so unit_ always follows the
    // unit.
    takeUnitReply(line, unit_);
    const std::optional<TrackValues> values = parseTrackReply(line);
    if (!values)
        return;
    // Every parsed value is kept for saveCommands, whether or not the box is held; value 2 is the
    // stationary time.
    trackValues_ = *values;
    if (!holds(SettingKind::StationaryTime))
        cbox_trip_stop_time->setCurrentText(gridText(stopTimeMinutesText((*values)[2])));
}

void SettingsTab::takeLowPowerReply(std::string_view line)
{
    takeUnitReply(line, unit_);
    // A held low power box keeps what the user set.
    if (holds(SettingKind::LowPower))
        return;
    if (const std::optional<bool> on = parseLowPowerReply(line))
        chkLowPower->setChecked(*on);
}

void SettingsTab::takeUssdReply(const UssdReply& reply)
{
    // The USSD reply is already parsed, so unit_ is set here directly; the interval is stored as
    // decimal text.
    valueOf(unit_, ProfileKey::Ussd) = reply.ussd;
    valueOf(unit_, ProfileKey::UssdInterval) = std::to_string(reply.intervalHours);
    if (holds(SettingKind::Airtime))
        return;
    edtUSSDinterval->setText(QString::number(reply.intervalHours));
    edtUSSD->setText(gridText(reply.ussd));
}

void SettingsTab::takeGprsReply(std::string_view line)
{
    takeUnitReply(line, unit_);
    if (holds(SettingKind::Gprs))
        return;
    // parseGprsReply gives a value in every case, so all three boxes are always rewritten.
    const GprsReply reply = parseGprsReply(line);
    edtAPN->setText(gridText(reply.apn));
    edtAPN_username->setText(gridText(reply.user));
    edtAPN_password->setText(gridText(reply.password));
}

void SettingsTab::takeIgnitionReply(std::string_view line)
{
    takeUnitReply(line, unit_);
    if (holds(SettingKind::Ignition))
        return;
    if (const std::optional<int> index = parseIgnitionReply(line))
        cboxIgnitionDetect->setCurrentIndex(*index >= 0 && *index < cboxIgnitionDetect->count() ? *index : -1);
}

void SettingsTab::clear()
{
    // Empties the five text boxes, forgets the unit's values and blanks the stationary time.
    for (QLineEdit* box : {edtAPN, edtAPN_username, edtAPN_password, edtUSSD, edtUSSDinterval})
        box->clear();
    unit_ = {};
    cbox_trip_stop_time->setCurrentText(QString());
}

void SettingsTab::setUnitEnabled(bool enabled)
{
    // Remembered so setSaving can restore the buttons to the state of the unit once a save is
    // over.
    unitEnabled_ = enabled;
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnSaveSettings, btnSaveProfile, btnApplyProfile, btnNetworkWizard, gboxMisc})
        w->setEnabled(enabled);
}

void SettingsTab::setSaving(bool saving)
{
    // The unit may have gone during Save's wait.
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnSaveSettings, btnSaveProfile, btnApplyProfile, btnNetworkWizard})
        w->setEnabled(!saving && unitEnabled_);
}

bool SettingsTab::saveCommands(std::vector<std::string>& commands)
{
    // While applyProfile runs its save, profileSave_ is set and its commands are returned
    // unchanged.
    if (profileSave_) {
        commands = *profileSave_;
        return true;
    }
    SettingsForm form;
    // The last parsed track reply goes into the form together with the stationary time from the
    // box.
    form.track = trackValues_;
    form.stopTimeMinutes = userText(cbox_trip_stop_time->currentText());
    form.lowPower = chkLowPower->isChecked();
    form.ussd = userText(edtUSSD->text());
    form.ussdInterval = userText(edtUSSDinterval->text());
    form.apn = userText(edtAPN->text());
    form.apnUser = userText(edtAPN_username->text());
    form.apnPassword = userText(edtAPN_password->text());
    form.ignitionIndex = cboxIgnitionDetect->currentIndex();

    SettingsError error;
    if (buildSaveCommands(form, commands, error))
        return true;
    // When buildSaveCommands fails, its message is shown and the caller gets false.
    prompts_.showMessage(window(), "Save", QString::fromStdString(error.message));
    return false;
}

void SettingsTab::hold(SettingKind kind)
{
    // A kind is listed once; holding it makes the matching take*Reply leave its box alone.
    if (!holds(kind))
        held_.push_back(kind);
}

bool SettingsTab::holds(SettingKind kind) const
{
    return std::find(held_.begin(), held_.end(), kind) != held_.end();
}

// Pairs each of the five text boxes with its profile key; holdsEdits and showValue both use these
// pairs.
std::array<std::pair<ProfileKey, QLineEdit*>, 5> SettingsTab::textBoxes() const
{
    return {{{ProfileKey::Ussd, edtUSSD},
             {ProfileKey::UssdInterval, edtUSSDinterval},
             {ProfileKey::Apn, edtAPN},
             {ProfileKey::ApnUser, edtAPN_username},
             {ProfileKey::ApnPassword, edtAPN_password}}};
}

bool SettingsTab::holdsEdits() const
{
    // valueOf gives an optional, and an empty optional differs from any text, so a box the unit
    // never filled counts as edited even when it is blank.
    const auto differs = [this](ProfileKey key, const std::string& shown) { return valueOf(unit_, key) != shown; };
    // Low power is compared as "yes" or "no", the form unit_ keeps it in.
    if (differs(ProfileKey::StationaryMinutes, userText(cbox_trip_stop_time->currentText())) ||
        differs(ProfileKey::LowPower, chkLowPower->isChecked() ? "yes" : "no"))
        return true;
    const auto boxes = textBoxes();
    return std::any_of(boxes.begin(), boxes.end(),
                       [&differs](const auto& box) { return differs(box.first, userText(box.second->text())); });
}

void SettingsTab::showValue(ProfileKey key, const std::string& value)
{
    if (key == ProfileKey::StationaryMinutes)
        cbox_trip_stop_time->setCurrentText(gridText(value));
    else if (key == ProfileKey::LowPower)
        chkLowPower->setChecked(value == "yes");
    else if (key == ProfileKey::Ignition)
        cboxIgnitionDetect->setCurrentIndex(wholeNumber(value).value_or(-1));
    for (const auto& [boxKey, box] : textBoxes())
        if (boxKey == key)
            box->setText(gridText(value));
}

void SettingsTab::saveProfile()
{
    // The file gets what the unit reported, never what is half typed.
    if (holdsEdits())
        prompts_.showMessage(window(), kSaveProfileTitle,
                             "The boxes hold changes not saved to the unit.\n"
                             "The file gets the unit's values as last read from it.");
    const std::optional<ConsolePrompts::SaveChoice> choice =
        prompts_.askSaveFile(window(), kSaveProfileTitle, QDir(documentsFolder()).filePath("Tarvolink settings.ini"),
                             kProfileFilters);
    if (!choice)
        return;
    // An existing file is replaced only after a yes.
    if (QFileInfo::exists(choice->path) &&
        !prompts_.askYesNo(window(), kSaveProfileTitle, choice->path + " already exists.\nDo you want to replace it?"))
        return;
    // The answer decides both whether the profile holds the password and how writeProfileFile
    // writes the file.
    const bool withPassword =
        prompts_.askYesNo(window(), kSaveProfileTitle,
                          "Include the APN password in the file?\nThe file is then readable only by you.");
    std::string error;
    // Any outcome other than Done shows the error text and leaves it at that.
    if (writeProfileFile(filePath(choice->path), profileFromUnit(unit_, withPassword), withPassword, error) !=
        ProfileFileOutcome::Done)
        prompts_.showMessage(window(), kSaveProfileTitle, gridText(error));
}

void SettingsTab::applyProfile()
{
    const std::optional<QString> path =
        prompts_.askOpenFile(window(), kApplyProfileTitle, documentsFolder(), kProfileFilters);
    if (!path)
        return;
    std::string text, error;
    // A failed read shows its error and sends nothing.
    if (readProfileFile(filePath(*path), text, error) != ProfileFileOutcome::Done) {
        prompts_.showMessage(window(), kApplyProfileTitle, gridText(error));
        return;
    }
    const SettingsProfile profile = readSettingsProfile(text);
    QString refusals, notes;
    for (const ProfileProblem& problem : profile.problems)
        (problem.refuses ? refusals : notes) += "\n" + gridText(problemText(problem));
    if (!refusals.isEmpty()) {
        prompts_.showMessage(window(), kApplyProfileTitle,
                             "Nothing was sent: " + *path + " has values the unit may not be given." + refusals);
        return;
    }
    // The console does not read the tracking server back: its keys are left
    // to tarvolink-link.
    ProfileValues wanted = profile.values;
    QString untouched;
    for (const ProfileKey key : {ProfileKey::ServerHost, ProfileKey::ServerPort, ProfileKey::ServerFlag})
        if (std::optional<std::string>& value = valueOf(wanted, key)) {
            untouched += "\n" + gridText(profileKeyInfo(key).name);
            value.reset();
        }
    if (!untouched.isEmpty())
        notes += "\nLeft as they are (tarvolink-link settings apply sets them):" + untouched;

    // Compares with the values last read from the unit, not with the boxes.
    const std::vector<ProfileChange> changes = profileChanges(wanted, unit_);
    if (changes.empty()) {
        prompts_.showMessage(window(), kApplyProfileTitle,
                             "Nothing to change: the unit has every value of " + *path + "." + notes);
        return;
    }
    std::vector<ProfileCommand> commands;
    // Any outcome other than Built stops here with nothing sent.
    if (profileCommands(wanted, unit_, changes, commands, error) != CommandsOutcome::Built) {
        prompts_.showMessage(window(), kApplyProfileTitle, "Nothing was sent: " + gridText(error));
        return;
    }
    QString preview = "These settings will change:";
    for (const ProfileChange& change : changes)
        preview += "\n" + gridText(changeText(change));
    if (!notes.isEmpty())
        preview += "\n" + notes;
    // Cancel leaves the boxes and the unit as they were.
    if (!prompts_.askOkCancel(window(), kApplyProfileTitle, preview))
        return;

    // Save sends the profile's commands and reads the settings back; a box
    // whose setting the unit refuses keeps the profile's value.
    for (const ProfileChange& change : changes)
        showValue(change.key, change.to);
    std::vector<std::string> save;
    for (const ProfileCommand& command : commands)
        save.push_back(command.command);
    save.insert(save.end(), kSaveQueries.begin(), kSaveQueries.end());
    // saveCommands returns this list while profileSave_ is set; it is cleared once saveRequested
    // returns, so a later Save builds from the boxes again.
    profileSave_ = std::move(save);
    if (saveRequested)
        saveRequested();
    profileSave_.reset();

    // Comparing again after the save: a key that no longer differs from unit_ is reported
    // accepted. For example, if the profile's APN is "a" and the unit now reports "a", that change
    // was accepted.
    const std::vector<ProfileChange> left = profileChanges(wanted, unit_);
    QString report = *path + ":";
    for (const ProfileChange& change : changes) {
        const bool kept =
            std::none_of(left.begin(), left.end(), [&](const ProfileChange& l) { return l.key == change.key; });
        report += "\n" + gridText(changeText(change)) + (kept ? ": accepted" : ": refused");
    }
    prompts_.showMessage(window(), kApplyProfileTitle, report);
}

bool SettingsTab::shows(SettingKind kind) const
{
    // Every kind counts as shown except Ignition, which counts only while its box is not hidden.
    return kind != SettingKind::Ignition || !cboxIgnitionDetect->isHidden();
}

}  // namespace tarvolink::console

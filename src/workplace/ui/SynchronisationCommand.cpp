#include "workplace/ui/SynchronisationCommand.h"

#include <QApplication>
#include <QTcpSocket>

#include "archive/ui/KatalogWindow.h"
#include "core/CodePage.h"
#include "platform/DialUp.h"
#include "shell/DeviceProfile.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"
#include "tele/CentreProfile.h"
#include "tele/ui/ProgressWindow.h"
#include "workplace/CentreSynchronisation.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::workplace {

namespace {

constexpr int kProbeMs = 3000;
constexpr std::chrono::milliseconds kDeliveryLimit{300000};

bool probe(const QString& host, int port) {
  QTcpSocket socket;
  socket.connectToHost(host, static_cast<quint16>(port));
  const bool ok = socket.waitForConnected(kProbeMs);
  socket.abort();
  return ok;
}

}  // namespace

void registerSynchronisation(app::WindowRegistry& windows) {
  windows.registerCommand(app::MenuCommand::Synchronyze, [&windows](app::WorkstationState& state, QWidget* parent) {
    auto* katalog = dynamic_cast<archive::TFKatalog*>(windows.create(app::WorkWindow::Katalog, state, nullptr));
    db::Connection* work = katalog ? katalog->model().connections().work() : nullptr;
    if (!work) {
      state.messages().error("Нет соединения с базой данных!");
      return;
    }
    const std::filesystem::path programDir = state.config().ProgramDir;
    const settings::CentreMode mode = state.config().centreMode();
    // In expert mode without a Servers folder there is no profile to send
    // with: the run ends without a word.
    const std::optional<app::DeviceProfile> profile = app::ReadDeviceProfile(programDir, mode);
    if (!profile) return;
    const app::ServerProfile server = app::readServerProfile(programDir, mode.expert);
    const QString host = QString::fromStdString(server.ServerIP);
    SyncSettings settings;
    settings.serverIp = host;
    settings.showSynchronyze = state.Settings().ShowSynchronyze;
    settings.sendOnConsulting = state.Settings().SendECGOnConsulting;

    tele::ProgressHolder progress;
    SyncUi ui;
    // The archives go the way the server profile says; behind its proxy the
    // proxy is what must answer.
    const std::optional<tele::TProxyServerParams> proxy = tele::ReadProfileProxy(programDir, mode.expert);
    ui.centreAnswers = [host, port = server.ServerPort, proxy] {
      if (host.trimmed().isEmpty()) return false;
      return proxy ? probe(QString::fromStdString(proxy->host), proxy->port) : probe(host, port);
    };
    const settings::EcgSettings& es = state.Settings();
    if (!es.SetConnect && !QString::fromStdString(es.ConName).trimmed().isEmpty() && state.dialUp())
      ui.dialUp = [&state] { return state.dialUp()->dialForCentre(3); };
    ui.startAnswerPoll = [katalog] {
      if (katalog->answers()) katalog->answers()->DecisionTimerTimer();
    };
    ui.ask = [&state](const QString& q) { return state.messages().ask(q.toStdString(), {"Да", "Нет"}) == 0; };
    ui.warn = [&state](const QString& t) { state.messages().warning(t.toStdString()); };
    ui.inform = [&state](const QString& t) { state.messages().information(t.toStdString()); };
    ui.progress = [&progress](const QString& t) {
      if (t.isEmpty()) progress.release();
      else progress.show(t);
      QApplication::processEvents();
    };
    const app::DeviceProfile& device = *profile;
    auto upload = [&](const std::filesystem::path& zip, const std::vector<int>& ids) {
      tele::ConsultationUpload::Settings s;
      s.host = host;
      s.port = server.ServerPort;
      s.deviceId = device.DeviceFolder;
      s.deviceName = cp::utf8ToCp1251(device.DeviceLogin);
      s.key = cp::utf8ToCp1251(device.DevicePassword);
      s.proxy = proxy;
      tele::ConsultationUpload u(s, {});
      return u.UploadArchive(zip, ids);
    };
    // The consultation form: each study through the work place's consult
    // send, unattended, given about 300 s to reach the centre.
    SyncConsultationSend consult;
    if (settings.sendOnConsulting)
      consult = [&windows, &state](int study, int r, int n) {
        auto* place = dynamic_cast<TFECGWork*>(windows.create(app::WorkWindow::ECGWork, state, nullptr));
        return place != nullptr && place->sendForSynchronisation(study, r, n, kDeliveryLimit);
      };
    try {
      SynchroniseWithCentre(*work, programDir, settings, ui, upload, consult);
    } catch (const std::exception& e) {
      progress.release();
      state.messages().error(e.what());
    }
    (void)parent;
  });
}

}  // namespace talvesk::workplace

#pragma once
// What a screen may reach of the running program: the learner's records, the
// account, the platform and the services. The shell's session implements it
// and creates each service on first use; a view-model made by a QML page finds
// the running session through current(), a test hands its own in.

#include "platform/room_client.h"

#include <memory>

namespace quorvel {

class AppState;
class Entitlement;
class Platform;
class TtsService;
class SleepTimer;
class FeedbackService;
class UpdateService;
class ReminderService;
class AudioPackService;
class LiveClient;
class QuotientStorage;

class Session {
public:
    virtual ~Session();

    virtual AppState &app() = 0;
    virtual Entitlement &account() = 0;
    virtual Platform &platform() = 0;
    virtual TtsService &tts() = 0;
    // The read-aloud sleep timer; it outlives the sheets that set it.
    virtual SleepTimer &sleepTimer() = 0;
    virtual FeedbackService &feedback() = 0;
    virtual UpdateService &update() = 0;
    virtual ReminderService &reminder() = 0;
    virtual AudioPackService &recordings() = 0;
    // The live-class requests; view-models that outlive a page keep a share.
    virtual std::shared_ptr<LiveClient> liveClient() = 0;
    // The questionnaire's saved answers and records.
    virtual QuotientStorage &quotientStorage() = 0;
    // Room clients for the classroom; empty where none can be made.
    virtual RoomClientMaker roomClients() = 0;

    // The running program's session; none before start-up finished.
    static Session *current();

protected:
    Session() = default;
    // The shell makes its session current for as long as it runs.
    static void setCurrent(Session *session);

private:
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

} // namespace quorvel

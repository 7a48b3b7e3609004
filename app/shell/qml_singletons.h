#pragma once
// The session's services as QML singletons. Each hands out the running
// session's instance (created on first use); the object stays owned by C++.

#include "read_aloud/tts_service.h"
#include "shell/program_session.h"

#include <QJSEngine>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

struct TtsServiceForeign {
    Q_GADGET
    QML_FOREIGN(quorvel::TtsService)
    QML_NAMED_ELEMENT(TtsService)
    QML_SINGLETON
public:
    static TtsService *create(QQmlEngine *, QJSEngine *)
    {
        ProgramSession *session = ProgramSession::running();
        if (!session)
            return nullptr;
        TtsService *service = &session->tts();
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};

} // namespace quorvel

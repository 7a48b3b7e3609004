#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

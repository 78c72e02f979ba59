#pragma once

#include "widgets/GuardedApplication.h"

// The application object: the program's name, version and desktop identity.
class MarlekApplication : public GuardedApplication {
    Q_OBJECT
public:
    MarlekApplication(int& argc, char** argv);
};

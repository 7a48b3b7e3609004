// quorvel-devserver: the local reference HTTP service.

#include "admin.h"

int main(int argc, char **argv)
{
    return quorvel::devserver::runCommandLine(argc, argv);
}

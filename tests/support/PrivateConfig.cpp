// Linked into every test program: the program's settings go to an empty configuration folder of
// its own for the run, never to the user's, and no run sees the choices of the one before.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct PrivateConfig {
    PrivateConfig() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path())); }
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/tarvix-config-XXXXXX")};
};

const PrivateConfig privateConfig;

}  // namespace

// velmora: the desktop program. It takes no arguments; closing its window ends it, also
// while a job runs.
#include "app/app.h"
#include "app/settings.h"
#include "app/win_shell.h"
#include "core/pipeline/delivery_journal.h"
#include "core/pipeline/user_folders.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char** argv) {
    using namespace velmora::app;
    win_set_appusermodelid(); // before any window exists
    QApplication qapp(argc, argv);
    init_language();
    // The program's own files (icons, shipped ffmpeg/ffprobe) lie beside the executable.
    const std::filesystem::path app_dir(QCoreApplication::applicationDirPath().toStdU16String());
    App window(app_dir);
    // A delivery that a kill cut short is finished before anything else touches its folder.
    for (const auto& line :
         velmora::pipeline::recover_noted_deliveries(velmora::pipeline::deliveries_folder())) {
        window.log_line(QString::fromStdString(line));
    }
    window.show();
    return QApplication::exec();
}

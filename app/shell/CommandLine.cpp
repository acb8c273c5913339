/*
 * Sets up the command line with Qt's parser: a description, --help, --version and the --toggle
 * option. The early pass parses only when an information request is present, using a console-only
 * application, so help and version print without any display.
 */
#include "shell/CommandLine.h"

#include "BuildConfig.h"
#include "InformationRequests.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

void acceptCommandLine(const QCoreApplication &application)
{
    // The version is set before parsing so that --version has something to print.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Dictate into any application: tap the shortcut, speak, tap again, and the text is pasted."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        u"toggle"_s, u"Start or stop recording in the running Voxtrel, as the shortcut does; starts Voxtrel if it isn’t running. Bind it to a key in your desktop’s keyboard settings."_s));
    parser.process(application); // prints and exits for --help, --version and unknown options
}

void answerInformationRequests(int argc, char *argv[])
{
    if (!InformationRequests::isAsked(argc, argv))
        return;
    // A QCoreApplication is enough for the parser to print and exit, and it opens no window
    // system.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"Voxtrel"_s);
    acceptCommandLine(application);
}

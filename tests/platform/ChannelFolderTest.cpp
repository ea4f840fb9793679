// The hand-over channel without a runtime folder: its name lies in a folder of
// the user's own, so another user who listens first cannot take it over.
#include "TestApp.h"

#include "platform/core/LocalChannel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using platform::ChannelSend;
using platform::ChannelServer;

namespace {

// The environment of a desktop without XDG_RUNTIME_DIR: the temporary and
// home folders point into the test's own folder.
class ChannelWithoutRuntimeFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        ASSERT_TRUE(m_dir.isValid());
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_tmp = qgetenv("TMPDIR");
        m_home = qgetenv("HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("tmp"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("home"));
        tmp = m_dir.filePath("tmp");
        home = m_dir.filePath("home");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qputenv("HOME", QFile::encodeName(home));
        uid = QString::number(geteuid());
    }
    void TearDown() override
    {
        restore("XDG_RUNTIME_DIR", m_runtime);
        restore("TMPDIR", m_tmp);
        restore("HOME", m_home);
    }
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Owner and access bits of a path, without following a link.
    static bool Stat(const QString &path, struct stat *info)
    {
        return ::lstat(QFile::encodeName(path).constData(), info) == 0;
    }

    QString tmp, home, uid;

private:
    QTemporaryDir m_dir;
    QByteArray m_runtime, m_tmp, m_home;
};

TEST_F(ChannelWithoutRuntimeFolder, TheNameLiesInAFolderOnlyTheUserCanEnter)
{
    const QString name = platform::UserChannelName("Kestrane");
    const QString folder = QDir(tmp).filePath("kestrane-" + uid);
    EXPECT_EQ(name, QDir(folder).filePath("Kestrane" + uid));
    struct stat info {};
    ASSERT_TRUE(Stat(folder, &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A listener on the old name in the shared folder is not the program.
    ChannelServer stranger;
    stranger.setHandler([](uint32_t, const QByteArray &) { return QByteArray("stranger"); });
    ASSERT_TRUE(stranger.listen(QDir(tmp).filePath("Kestrane" + uid)));
    ChannelServer owner;
    owner.setHandler([](uint32_t, const QByteArray &) { return QByteArray("owner"); });
    ASSERT_TRUE(owner.listen(name)) << owner.errorString().toStdString();
    QByteArray reply;
    ASSERT_TRUE(ChannelSend(platform::UserChannelName("Kestrane"), 1, {}, 5000, &reply));
    EXPECT_EQ(reply, "owner");
}

TEST_F(ChannelWithoutRuntimeFolder, AFolderThatIsNotTheUsersOwnIsNotUsed)
{
    const QString planted = QDir(tmp).filePath("kestrane-" + uid);
    struct Case
    {
        const char *what;
        std::function<bool()> plant; // false: the case cannot be set up here
    } cases[] = {
        {"open to everyone",
         [&] { return QDir().mkpath(planted) && ::chmod(QFile::encodeName(planted), 0777) == 0; }},
        {"a link to another folder",
         [&] {
             return QDir().mkpath(home + "/elsewhere")
                    && QFile::link(home + "/elsewhere", planted);
         }},
        {"owned by another user",
         [&] {
             // Only the superuser can give a folder away.
             return geteuid() == 0 && QDir().mkpath(planted)
                    && ::chmod(QFile::encodeName(planted), 0700) == 0
                    && ::chown(QFile::encodeName(planted), 65534, 65534) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(QFile::encodeName(planted));
        ::rmdir(QFile::encodeName(planted));
        QDir(QDir(home).filePath(".kestrane-" + uid)).removeRecursively();
        if (!c.plant()) {
            ::unlink(QFile::encodeName(planted));
            ::rmdir(QFile::encodeName(planted));
            continue;
        }
        const QString name = platform::UserChannelName("Kestrane");
        EXPECT_FALSE(name.startsWith(planted + "/")) << name.toStdString();
        // The home folder's own one serves instead, made private.
        const QString fallback = QDir(home).filePath(".kestrane-" + uid);
        EXPECT_EQ(name, QDir(fallback).filePath("Kestrane" + uid));
        struct stat info {};
        ASSERT_TRUE(Stat(fallback, &info));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ChannelServer owner;
        owner.setHandler([](uint32_t, const QByteArray &) { return QByteArray("owner"); });
        ASSERT_TRUE(owner.listen(name)) << owner.errorString().toStdString();
        QByteArray reply;
        EXPECT_TRUE(ChannelSend(name, 1, {}, 5000, &reply));
        EXPECT_EQ(reply, "owner");
        owner.close();
        ::unlink(QFile::encodeName(planted));
        ::rmdir(QFile::encodeName(planted));
    }
}

} // namespace

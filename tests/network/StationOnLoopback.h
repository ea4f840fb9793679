#pragma once
// The station driver of a fake host in a folder of its own, its cell manager
// the station simulator on loopback, every box recorded and answered OK: the
// set-up the station's tests share.
#include "CellNetworkFakeHost.h"
#include "CellNetworkSupport.h"
#include "CellStationSimulator.h"
#include "network/StationDriver.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class StationOnLoopback : public ::testing::Test
{
protected:
    // The folders RUN and SETUP, the simulator listening, and MAP.INI
    // pointing the station at it.
    void SetUpStationFolders()
    {
        celltest::App();
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return 1;
        });
        ASSERT_TRUE(dir.isValid());
        const std::string root = dir.path().toStdString();
        QDir(dir.path()).mkpath("RUN");
        QDir(dir.path()).mkpath("SETUP");
        host.folder = root + "/RUN/";
        host.mapIni = root + "/SETUP/MAP.INI";
        ASSERT_TRUE(station.Start());
        ini::WriteString(host.mapIni, "COMMMANAGER", "RemoteIP", "127.0.0.1");
        ini::WriteString(host.mapIni, "COMMMANAGER", "RemotePort",
                         std::to_string(station.Port()));
    }
    void TearDown() override
    {
        driver.reset();
        platform::MessageBoxService::instance().setBackend({});
    }

    // A port on loopback that is free now (0: none).
    static uint16_t FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    std::vector<std::string> boxes;
    QTemporaryDir dir;
    FakeHost host;
    CellStationSimulator station;
    std::unique_ptr<StationDriver> driver;
};

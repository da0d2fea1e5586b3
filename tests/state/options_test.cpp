/*
 * Tests how OvraOptions maps its boolean properties onto UserDefaults keys, and how UserDefaults
 * stores values in an INI file through QSettings. Store gives each test its own temporary file.
 * Its open() builds a fresh UserDefaults on that file, so a second open acts as a later launch.
 * Its text() reads the raw file to show what reached the disk. Each kOptions row holds an option's
 * property name, stored key, first-launch value and member pointers, so the option tests can run
 * the same checks over every row. The UserDefaults tests cover registered defaults, data kept
 * apart from booleans, write signals and the copy kept of a file with an unreadable value.
 */
#include "state/ovra_options.h"
#include "state/user_defaults.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <memory>
#include <vector>

namespace vantile {
namespace {

// User defaults on a temporary INI file; `reopen()` reads what reached the disk.
struct Store {
    test::TempDir dir;
    // The file inside dir; it need not exist until the first write creates it.
    QString path = QString::fromStdString((dir / "defaults.ini").string());

    // Each call makes a new UserDefaults over a new QSettings on the same path, so it sees only
    // what earlier objects wrote to the file.
    std::unique_ptr<UserDefaults> open() const
    {
        return std::make_unique<UserDefaults>(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }
    // The file's text: proves a write was stored at once, not merely cached.
    std::string text() const { return std::filesystem::exists(dir / "defaults.ini") ? test::readFile(dir / "defaults.ini") : ""; }
    // Writes through a separate QSettings that is destroyed, and so synced, at the end of this
    // scope, leaving the value on disk before open() reads the file.
    void seed(const QString& key, const QVariant& value) const
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
    }
};

// One row per option: the Q_PROPERTY name, the key it reads and writes, its value on first launch,
// and member pointers to its getter, setter and change signal, so loops can call any option the
// same way.
struct Option {
    const char* property;
    const char* key;
    bool initial;
    bool (OvraOptions::*get)() const;
    void (OvraOptions::*set)(bool);
    void (OvraOptions::*signal)(bool);
};

// pinMenu and dockForSettings use the same string as property and key; the other options store
// under a different key from their property name.
const std::vector<Option> kOptions = {
    {"brightness", "showBrightness", true, &OvraOptions::brightness, &OvraOptions::setBrightness,
     &OvraOptions::brightnessChanged},
    {"resolution", "showResolution", true, &OvraOptions::resolution, &OvraOptions::setResolution,
     &OvraOptions::resolutionChanged},
    {"hardware", "showHardware", true, &OvraOptions::hardware, &OvraOptions::setHardware,
     &OvraOptions::hardwareChanged},
    {"pinMenu", "pinMenu", false, &OvraOptions::pinMenu, &OvraOptions::setPinMenu, &OvraOptions::pinMenuChanged},
    {"dockForSettings", "dockForSettings", true, &OvraOptions::dockForSettings, &OvraOptions::setDockForSettings,
     &OvraOptions::dockForSettingsChanged},
    {"shortcuts", "enableShortcuts", false, &OvraOptions::shortcuts, &OvraOptions::setShortcuts,
     &OvraOptions::shortcutsChanged},
    {"detailed", "showDetails", false, &OvraOptions::detailed, &OvraOptions::setDetailed,
     &OvraOptions::detailedChanged},
};

TEST(OvraOptions, FirstLaunchReadsTheDefaultsAndStoresNothing)
{
    Store store;
    auto defaults = store.open();
    OvraOptions options(*defaults);
    for (const Option& o : kOptions) {
        EXPECT_EQ((options.*o.get)(), o.initial) << o.property;
        // The property reads the same value the meta-object system sees.
        EXPECT_EQ(options.property(o.property).toBool(), o.initial) << o.property;
    }
    // Reading the initial values writes nothing: the store has no keys and the file is absent, for
    // which text() returns an empty string.
    EXPECT_TRUE(defaults->store().allKeys().isEmpty());
    EXPECT_EQ(store.text(), "");
}

TEST(OvraOptions, EachOptionReadsItsOwnKeyNotItsPropertyName)
{
    for (const Option& o : kOptions) {
        SCOPED_TRACE(o.property);
        Store store;
        // The opposite of the default under the key; the default again under the property name.
        store.seed(QString::fromLatin1(o.key), !o.initial);
        // Where key and property name are the same string, a second seed would overwrite the
        // first, so it is skipped.
        if (QLatin1String(o.key) != QLatin1String(o.property))
            store.seed(QString::fromLatin1(o.property), o.initial);
        auto defaults = store.open();
        OvraOptions options(*defaults);
        // Reading !initial proves the getter read the key; reading the property name would have
        // given the initial value.
        EXPECT_EQ((options.*o.get)(), !o.initial);
    }
}

TEST(OvraOptions, EveryWriteIsStoredAtOnceAndEmittedEvenWhenUnchanged)
{
    for (const Option& o : kOptions) {
        SCOPED_TRACE(o.property);
        Store store;
        auto defaults = store.open();
        OvraOptions options(*defaults);
        std::vector<bool> emitted;
        // Connecting through the signal's member pointer records every emission with its argument.
        QObject::connect(&options, o.signal, [&](bool on) { emitted.push_back(on); });

        (options.*o.set)(o.initial); // unchanged
        // Writing the value already held still emits once.
        EXPECT_EQ(emitted, std::vector<bool>{o.initial});
        // QSettings writes a bool to INI text as true or false, so finding "key=value" in the raw
        // file shows the write was synced at once.
        const std::string line = std::string(o.key) + "=" + (o.initial ? "true" : "false");
        EXPECT_NE(store.text().find(line), std::string::npos) << store.text();

        // Off and on again (or on and off): the key stays stored with the last value, and a
        // new launch reads it even where it equals the registered default.
        (options.*o.set)(!o.initial);
        (options.*o.set)(o.initial);
        // Three writes give three emissions in order, with nothing suppressed for repeated values.
        EXPECT_EQ(emitted, (std::vector<bool>{o.initial, !o.initial, o.initial}));
        EXPECT_EQ((options.*o.get)(), o.initial);
        // A new UserDefaults stands for a new launch; the key must still be stored even though its
        // value equals the first-launch value.
        auto again = store.open();
        EXPECT_TRUE(again->store().contains(QString::fromLatin1(o.key)));
        EXPECT_EQ(OvraOptions(*again).property(o.property).toBool(), o.initial);
    }
}

TEST(OvraOptions, AWriteTheFileRefusesIsUndoneAndSaysSo)
{
    // A settings folder that cannot be made (a file stands in its place): also root cannot write.
    test::TempDir dir;
    // A plain file named config sits where the INI file's folder would go, so QSettings cannot
    // create the folder and the write fails.
    test::writeFile(dir / "config", "");
    const QString path = QString::fromStdString((dir / "config" / "defaults.ini").string());
    UserDefaults defaults(std::make_unique<QSettings>(path, QSettings::IniFormat));
    OvraOptions options(defaults);
    std::vector<bool> emitted;
    std::vector<QString> failed;
    QObject::connect(&options, &OvraOptions::brightnessChanged, [&](bool on) { emitted.push_back(on); });
    QObject::connect(&defaults, &UserDefaults::writeFailed, [&](const QString& key) { failed.push_back(key); });
    // The refused write leaves brightness at its stored true. The signal carries true, not the
    // requested false, and writeFailed names the stored key.
    options.setBrightness(false);
    EXPECT_TRUE(options.brightness()) << "the view shows what is stored";
    EXPECT_EQ(emitted, std::vector<bool>{true});
    EXPECT_EQ(failed, std::vector<QString>{"showBrightness"});
    EXPECT_TRUE(defaults.boolForKey("showBrightness"));
    // setData also reports the failure through its return value.
    EXPECT_FALSE(defaults.setData("x", "data"));

    // Once the folder can be made, writes are stored again.
    std::filesystem::remove(dir / "config");
    // With a real folder in place, the next write can reach the file.
    std::filesystem::create_directory(dir / "config");
    options.setBrightness(false);
    EXPECT_FALSE(options.brightness());
    // Two failures in all: the refused brightness write and the refused setData call. The write
    // after the folder exists adds none.
    EXPECT_EQ(failed.size(), 2u);
}

TEST(UserDefaults, AFileWithAValueItCannotReadIsKeptAsideBeforeTheFirstWrite)
{
    Store store;
    // The kept entry holds a serialized variant that this reader cannot read; pinMenu beside it is
    // an ordinary boolean.
    const std::string original = "[General]\nkept=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5Other)\npinMenu=true\n";
    test::writeFile(store.dir / "defaults.ini", original);
    auto defaults = store.open();
    EXPECT_TRUE(defaults->boolForKey("pinMenu"));
    EXPECT_FALSE(std::filesystem::exists(store.dir / "defaults.ini.unreadable")) << "reading changes nothing";
    // The first write copies the file, byte for byte, to defaults.ini.unreadable before the file
    // is rewritten.
    ASSERT_TRUE(defaults->setBool(false, "pinMenu"));
    ASSERT_TRUE(std::filesystem::exists(store.dir / "defaults.ini.unreadable"));
    EXPECT_EQ(test::readFile(store.dir / "defaults.ini.unreadable"), original);
    // Once only: the copy is the file as the person left it.
    ASSERT_TRUE(defaults->setBool(true, "pinMenu"));
    EXPECT_EQ(test::readFile(store.dir / "defaults.ini.unreadable"), original);

    // A file whose values are all readable gets no copy when written.
    Store sound;
    sound.seed("pinMenu", true);
    ASSERT_TRUE(sound.open()->setBool(false, "pinMenu"));
    EXPECT_FALSE(std::filesystem::exists(sound.dir / "defaults.ini.unreadable"));
}

TEST(OvraOptions, WritingThroughThePropertySystemStoresToo)
{
    Store store;
    auto defaults = store.open();
    OvraOptions options(*defaults);
    // setProperty returns true for a declared property; the value lands under enableShortcuts, not
    // under the property name.
    EXPECT_TRUE(options.setProperty("shortcuts", true));
    EXPECT_TRUE(options.shortcuts());
    EXPECT_NE(store.text().find("enableShortcuts=true"), std::string::npos);
}

TEST(UserDefaults, RegisteredDefaultsStayInMemoryAndAbsentKeysReadFalse)
{
    Store store;
    auto defaults = store.open();
    // Registrations live only in this object and never reach the store.
    defaults->registerDefaults({{"on", true}, {"off", false}});
    EXPECT_TRUE(defaults->boolForKey("on"));
    EXPECT_FALSE(defaults->boolForKey("off"));
    EXPECT_FALSE(defaults->boolForKey("never registered"));
    EXPECT_TRUE(defaults->store().allKeys().isEmpty());

    // A stored value wins over the registered one; a new object has no registrations.
    defaults->setBool(false, "on");
    EXPECT_FALSE(defaults->boolForKey("on"));
    // A fresh object has no registration for "off", so it reads false only because absent keys
    // read false.
    EXPECT_FALSE(store.open()->boolForKey("off"));
}

TEST(UserDefaults, DataAndBooleansAreKeptApart)
{
    Store store;
    auto defaults = store.open();
    const QByteArray json = R"([{"a":1}])";
    // The value comes first and the key second, for setData and setBool alike.
    defaults->setData(json, "blob");
    defaults->setBool(true, "flag");
    // A string seeded straight into the file is not data: dataForKey gives nullopt for it, as it
    // does for a boolean and for an absent key.
    store.seed("text", QStringLiteral("[1]"));

    auto again = store.open();
    EXPECT_EQ(again->dataForKey("blob"), json);
    // A key holding data reads false as a boolean.
    EXPECT_FALSE(again->boolForKey("blob"));
    EXPECT_TRUE(again->boolForKey("flag"));
    EXPECT_EQ(again->dataForKey("flag"), std::nullopt);
    EXPECT_EQ(again->dataForKey("text"), std::nullopt);
    EXPECT_EQ(again->dataForKey("absent"), std::nullopt);
}

TEST(UserDefaults, EveryWriteSignalsItsKey)
{
    Store store;
    auto defaults = store.open();
    std::vector<QString> keys;
    QObject::connect(defaults.get(), &UserDefaults::valueChanged, [&](const QString& key) { keys.push_back(key); });
    // valueChanged fires on every write, repeated values included, for booleans and data alike.
    defaults->setBool(true, "a");
    defaults->setBool(true, "a");
    defaults->setData("x", "b");
    defaults->setData("x", "b");
    EXPECT_EQ(keys, (std::vector<QString>{"a", "a", "b", "b"}));
}

} // namespace
} // namespace vantile

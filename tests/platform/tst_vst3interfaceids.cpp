#include "platform/vst3/vst3controller.h"
#include "platform/vst3/vst3gui.h"

#include "testmain.h"

using namespace VST3;

// Every interface identifier we declare, against the values the published VST 3
// interface definitions give (four 32-bit words). Plug-ins compare the 16 bytes, so a
// wrong digit makes an interface invisible to every plug-in built by others, while our
// own test plug-ins, built from the same declarations, would still agree with us.
class TestVst3InterfaceIds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void identifiersAreThePublishedOnes_data()
    {
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QString>("published");
        const auto row = [](const char* name, const Uid& uid, const char* words) {
            QTest::newRow(name) << QByteArray(uid.bytes, 16) << QString(words);
        };
        row("FUnknown", FUnknown::iid, "00000000-00000000-C0000000-00000046");
        row("IBStream", IBStream::iid, "C3BF6EA2-30994752-9B6BF990-1EE33E9B");
        row("IPluginBase", IPluginBase::iid, "22888DDB-156E45AE-8358B348-08190625");
        row("IPluginFactory", IPluginFactory::iid, "7A4D811C-52114A1F-AED9D2EE-0B43BF9F");
        row("IPluginFactory2", IPluginFactory2::iid, "0007B650-F24B4C0B-A464EDB9-F00B2ABB");
        row("IPluginFactory3", IPluginFactory3::iid, "4555A2AB-C1234E57-9B122910-36878931");
        row("IHostApplication", IHostApplication::iid, "58E595CC-DB2D4969-8B6AAF8C-36A664E5");
        row("IComponent", IComponent::iid, "E831FF31-F2D54301-928EBBEE-25697802");
        row("IAudioProcessor", IAudioProcessor::iid, "42043F99-B7DA453C-A569E79D-9AAEC33D");
        row("IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303-EF764E3D-95B5FE83-730EF6D0");
        row("IEventList", IEventList::iid, "3A2C4214-346349FE-B2C4F397-B9695A44");
        row("IParamValueQueue", IParamValueQueue::iid, "01263A18-ED074F6F-98C9D356-4686F9BA");
        row("IParameterChanges", IParameterChanges::iid, "A4779663-0BB64A56-B44384A8-466FEB9D");
        row("IEditController", IEditController::iid, "DCD7BBE3-7742448D-A874AACC-979C759E");
        row("IEditController2", IEditController2::iid, "7F4EFE59-F3204967-AC27A3AE-AFB63038");
        row("IComponentHandler", IComponentHandler::iid, "93A0BEA3-0BD045DB-8E890B0C-C1E46AC6");
        row("IComponentHandler2", IComponentHandler2::iid, "F040B4B3-A36045EC-ABCDC045-B4D5A2CC");
        row("IComponentHandlerBusActivation", IComponentHandlerBusActivation::iid,
            "067D02C1-5B4E274D-A92D90FD-6EAF7240");
        row("IProgress", IProgress::iid, "00C9DC5B-9D904254-91A388C8-B4E91B69");
        row("IVst3ToVst2Wrapper", IVst3ToVst2Wrapper::iid, "29633AEC-1D1C47E2-BB85B97B-D36EAC61");
        row("IMidiMapping", IMidiMapping::iid, "DF0FF9F7-49B74669-B63AB732-7ADBF5E5");
        row("IConnectionPoint", IConnectionPoint::iid, "70A4156F-6E6E4026-989148BF-AA60D8D1");
        row("IMessage", IMessage::iid, "936F033B-C6C047DB-BB0882F8-13C1E613");
        row("IAttributeList", IAttributeList::iid, "1E5F0AEB-CC7F4533-A2544011-38AD5EE4");
        row("IPlugView", IPlugView::iid, "5BC32507-D06049EA-A6151B52-2B755B29");
        row("IPlugFrame", IPlugFrame::iid, "367FAF01-AFA94693-8D4DA2A0-ED0882A3");
        row("IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED9690-8AC44525-8AADEF7A-72EA703F");
        row("IEventHandler", IEventHandler::iid, "561E65C9-13A0496F-813A2C35-654D7983");
        row("ITimerHandler", ITimerHandler::iid, "10BDD94F-41424774-821FAD8F-ECA72CA9");
        row("IRunLoop", IRunLoop::iid, "18C35366-97764F1A-9C5B8385-7A871389");
    }
    // On Linux the words are stored big-endian one after the other, so the bytes read as
    // hexadecimal digits are the published words without their separators.
    void identifiersAreThePublishedOnes()
    {
        QFETCH(QByteArray, declared);
        QFETCH(QString, published);
        QCOMPARE(QString::fromLatin1(declared.toHex().toUpper()), QString(published).remove('-'));
    }
};

CADENZIO_TEST_MAIN(TestVst3InterfaceIds)
#include "tst_vst3interfaceids.moc"

// wxWidgets and the PNG and JPEG image handlers, set up once for the whole test program.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

namespace
{
class ImageEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_pInit = new wxInitializer;
        ASSERT_TRUE(m_pInit->IsOk());
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxJPEGHandler);
    }
    void TearDown() override { delete m_pInit; }

private:
    wxInitializer* m_pInit = nullptr;
};
::testing::Environment* const g_images = ::testing::AddGlobalTestEnvironment(new ImageEnvironment);
} // namespace

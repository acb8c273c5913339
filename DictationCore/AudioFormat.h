#pragma once

// The format of interleaved audio samples as an input device delivers them.
struct AudioFormat
{
    enum class SampleType { float32, int16, int32 };
    double sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::float32;

    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};

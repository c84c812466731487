#pragma once
// Owning lists of library objects. A list owns its items: Delete and Clear destroy them, Take
// hands one over to a new owner. Add and Insert bind the item to the list's view.
// Assign makes the list as long as the source's, every item a copy of the source item.
#include "QLib/QLibAssert.h"
#include "QLib/QLibGeometry.h"
#include "QLib/QROID.h"
#include "QLib/QROIL.h"
#include "QLib/QROIU.h"

#include <QString>
#include <algorithm>
#include <concepts>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

inline constexpr const char* QListTemplatePath = "QLib/QListTemplate";

template <class T>
class TQListTemplate : public TQDataObject {
public:
    TQListTemplate() = default;
    TQListTemplate(const TQListTemplate&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }

    T* Get(int n) const
    {
        QLIB_ASSERT_TEXT(n >= 0 && n < Count(), "n >= 0 && n < FList->Count", QListTemplatePath);
        return FList[static_cast<std::size_t>(n)].get();
    }
    T* operator[](int n) const { return Get(n); }

    // Appends the item (taking ownership) and binds it to the list's view; returns it.
    virtual T* Add(std::unique_ptr<T> item)
    {
        T* p = item.get();
        p->SetImage(Image);
        FList.push_back(std::move(item));
        return p;
    }
    // Inserts before position index (0..Count); returns the item.
    virtual T* Insert(int index, std::unique_ptr<T> item)
    {
        QLIB_ASSERT_TEXT(index >= 0 && index <= Count(), "index >= 0 && index <= FList->Count", QListTemplatePath);
        T* p = item.get();
        p->SetImage(Image);
        FList.insert(FList.begin() + index, std::move(item));
        return p;
    }
    virtual void Exchange(int Index1, int Index2)
    {
        QLIB_ASSERT_TEXT(Index1 >= 0 && Index1 < Count(), "Index1 >= 0 && Index1 < FList->Count", QListTemplatePath);
        QLIB_ASSERT_TEXT(Index2 >= 0 && Index2 < Count(), "Index2 >= 0 && Index2 < FList->Count", QListTemplatePath);
        std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
    }
    // Destroys item n and removes it.
    void Delete(int n)
    {
        Get(n);
        FList.erase(FList.begin() + n);
    }
    // Removes item n and hands it to the caller.
    std::unique_ptr<T> Take(int n)
    {
        Get(n);
        std::unique_ptr<T> item = std::move(FList[static_cast<std::size_t>(n)]);
        FList.erase(FList.begin() + n);
        return item;
    }
    void Clear() { FList.clear(); }

    void SetImage(TQImage* image) override
    {
        Image = image;
        for (auto& item : FList)
            item->SetImage(image);
    }
    void DrawToBitmap(QImage* pBMP, double sx, double sy) override
    {
        for (auto& item : FList)
            item->DrawToBitmap(pBMP, sx, sy);
    }
    void GetExtent(int& w, int& h) const override
    {
        w = h = 0;
        for (const auto& item : FList) {
            int iw, ih;
            item->GetExtent(iw, ih);
            w = std::max(w, iw);
            h = std::max(h, ih);
        }
    }
    bool Assign(const TQDataObject* src) override
    {
        const auto* s = dynamic_cast<const TQListTemplate*>(src);
        TQDataObject::Assign(src);
        if (!s)
            return false;
        FList.resize(s->FList.size());
        for (std::size_t k = 0; k < FList.size(); ++k) {
            if (!FList[k] || typeid(*FList[k]) != typeid(*s->FList[k]))
                FList[k] = CopyOf(*s->FList[k]);
            else
                FList[k]->Assign(s->FList[k].get());
        }
        return true;
    }

    // ROI lists: clears roi's mask, then copies every item's mask into it (set pixels only),
    // in list order.
    void MergeInto(TQROIL* roi) const
        requires std::derived_from<T, TQROIL>
    {
        roi->FillL(0);
        for (const auto& item : FList)
            roi->CopyOverlap(item.get(), false);
    }

    std::vector<std::unique_ptr<T>> FList;

private:
    static std::unique_ptr<T> CopyOf(const T& item)
    {
        if constexpr (std::derived_from<T, TQROIL>) {
            // Keep the item's own class: a list of masks may hold grey or colour ROIs.
            std::unique_ptr<TQROIL> copy = item.NewSameClass(item.maxX, item.maxY);
            copy->Assign(&item);
            return std::unique_ptr<T>(static_cast<T*>(copy.release()));
        } else {
            return std::make_unique<T>(item);
        }
    }
};

class TQListPoint : public TQListTemplate<TQPoint> {
public:
    // Sets the list's colour and that of every point.
    void SetColor(std::uint32_t c);
    // Appends a new point in the list's colour.
    TQPoint* AddPoint(int x, int y, int pX0, int pY0);
    // "i\tx\ty" then one line "index\tx\ty" per point.
    virtual bool SaveToTextFile(const QString& fileName) const;
    // Reads a file written by SaveToTextFile (false when it does not exist): skips the first
    // line; every line of exactly three tab-separated fields appends a point (field 2, field 3)
    // with origin (0, 0); other lines are skipped.
    virtual bool LoadFromTextFile(const QString& fileName);
    bool Assign(const TQDataObject* src) override;

    std::uint32_t Color = 0xFF0000;
};

// The border points of a mask.
class TQEdge : public TQListPoint {};

class TQListROIL : public TQListTemplate<TQROIL> {};
class TQListROIU : public TQListTemplate<TQROIU> {};
